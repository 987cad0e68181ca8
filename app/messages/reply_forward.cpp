#include "reply_forward.h"

#include <cstring>
#include <initializer_list>

#include "compose.h"
#include "directory.h"
#include "error_box.h"
#include "language_ids.h"
#include "message_list.h"
#include "message_record.h"
#include "message_store.h"
#include "program_state.h"
#include "view_message.h"

namespace {

constexpr char kCrLf[] = "\r\n";

// Prefixes are plain ASCII, so folding ASCII letters is enough to compare them.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool HasAnyPrefix(const std::string& subject, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes)
    if (StartsWithNoCase(subject, p)) return true;
  return false;
}

// Each "%s" of `format` in turn takes the next value; a "%s" beyond the values and every
// other character stay as they are, so a translator's text cannot make the program read
// what is not there.
std::string FillIn(const std::string& format, std::initializer_list<std::string> values) {
  std::string out;
  auto next = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::string Quoted(const std::string& original) {
  std::string out;
  size_t start = 0;
  while (start < original.size()) {
    const size_t end = original.find(kCrLf, start);
    const size_t stop = end == std::string::npos ? original.size() : end;
    out += "> " + original.substr(start, stop - start) + kCrLf;
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return out;
}

std::string Language(UINT id) {
  char text[256] = "";
  LoadLanguageString(id, text, sizeof text);
  return text;
}

// The name of `userId` as the list shows it, from the store's names; the directory is asked
// only for a name the store does not hold, and the id stands in when it has none either.
std::string NameOf(const char* userId) {
  if (const std::string* known = app.messages.Name(userId); known && !known->empty()) return *known;
  char name[kDisplayNameSize] = "";
  if (LookupDisplayName(app.mainWindow, userId, name, false) != B_OK || !name[0]) return userId;
  return name;
}

// The user's whole copy `number` from the message store. False, with the failure shown,
// when it cannot be read; false without a word when it is gone (the store counts another
// owner's record as gone, so an answer never reaches another user's message).
bool ReadAnsweredMessage(DWORD number, MessageRecord& record) {
  if (const int16_t status = app.EnsureStoreOpen(); status != B_OK) {
    ShowStoreError(app.mainWindow, IDS_OPEN_ERROR_STORE, status);
    return false;
  }
  const StoreResult read = app.messages.Read(number, record);
  if (read.ok()) return true;
  if (read.status != B_KEY_NOT_FOUND && read.status != B_END_OF_FILE) ReportStoreResult(app.mainWindow, read);
  return false;
}

}  // namespace

std::string AnswerSubject(AnswerKind kind, const std::string& subject) {
  const bool answered = kind == AnswerKind::Reply ? HasAnyPrefix(subject, {"re:", "aw:"})
                                                  : HasAnyPrefix(subject, {"fw:", "fwd:", "wg:"});
  const std::string full = answered ? subject : (kind == AnswerKind::Reply ? "Re: " : "Fw: ") + subject;
  return full.substr(0, kMessageMaxSubjectLength);
}

std::string CutToLimit(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  std::string kept = text.substr(0, limit);
  if (kept.back() == '\r') kept.pop_back();  // a line's end stays whole or goes
  return kept;
}

std::string ReplyText(const std::string& introFormat, const std::string& when, const std::string& sender,
                      const std::string& original) {
  std::string text = std::string(kCrLf) + kCrLf + FillIn(introFormat, {when, sender}) + kCrLf + Quoted(original);
  return CutToLimit(text, kMessageMaxTextLength);
}

std::string ForwardText(const ForwardLabels& labels, const std::string& sender, const std::string& when,
                        const std::string& subject, const std::string& original) {
  const std::string text = std::string(kCrLf) + kCrLf + labels.header + kCrLf + labels.from + sender + kCrLf +
                           labels.date + when + kCrLf + labels.subject + subject + kCrLf + kCrLf + original;
  return CutToLimit(text, kMessageMaxTextLength);
}

void AnswerMessage(AnswerKind kind, DWORD messageNumber) {
  const auto buffer = NewMessageBuffer();
  MessageRecord& record = *buffer;
  if (!ReadAnsweredMessage(messageNumber, record)) return;
  char when[64];
  FormatDateTimeText(record.sentDate, record.sentTime, when, sizeof when);
  // The sender of an outgoing copy is the user; a reply to it goes to its recipient again.
  const std::string sender = NameOf(record.copyType == kCopyOutgoing ? app.currentUserId : record.partnerId);

  ComposeStart start;
  start.subject = AnswerSubject(kind, record.subject);
  if (kind == AnswerKind::Reply) {
    start.recipientId = record.partnerId;
    start.text = ReplyText(Language(IDS_REPLY_INTRO), when, sender, record.text);
  } else {
    const ForwardLabels labels{Language(IDS_FORWARD_HEADER), Language(IDS_FORWARD_FROM),
                               Language(IDS_FORWARD_DATE), Language(IDS_FORWARD_SUBJECT)};
    start.text = ForwardText(labels, sender, when, record.subject, record.text);
  }
  RunComposeDialog(&start);
}

void AnswerSelectedMessage(AnswerKind kind) {
  DWORD number;
  if (SelectedMessage(number)) AnswerMessage(kind, number);
}
