// Answering a message: Reply and Forward open the compose dialog filled from a copy of the
// user's own. Sending is the ordinary send; nothing here writes a record.
#pragma once

#include <string>

#include "windows.h"

enum class AnswerKind { Reply, Forward };

// ---- the fields, built from plain texts -------------------------------------------------

// "Re: " or "Fw: " in front of `subject`, cut to the subject field's 63 characters. A
// subject that already starts with an answer's prefix keeps it alone, so a conversation
// never grows "Re: Re:": "Re:" and the German "AW:" for a reply, "Fw:", "Fwd:" and "WG:" for
// a forward, in any case and with or without the blank.
std::string AnswerSubject(AnswerKind kind, const std::string& subject);

// The labels of a forwarded message's header, from the language library.
struct ForwardLabels {
  std::string header;  // the line above the header
  std::string from, date, subject;
};

// A reply's text: two empty lines to type in, the line that `introFormat` makes of the
// date-time text and the sender's name (its first "%s" takes `when`, its second `sender`;
// nothing else in it is read as a value), then every line of `original` after "> ". Cut
// to the text field's 4095 characters.
std::string ReplyText(const std::string& introFormat, const std::string& when, const std::string& sender,
                      const std::string& original);

// A forward's text: two empty lines, the header with sender, date-time text and subject,
// an empty line, then `original` as it stands; cut as a reply's.
std::string ForwardText(const ForwardLabels& labels, const std::string& sender, const std::string& when,
                        const std::string& subject, const std::string& original);

// `text` cut to `limit` characters, without splitting a line's CR LF.
std::string CutToLimit(const std::string& text, size_t limit);

// ---- the commands ----------------------------------------------------------------------

// Compose filled as a reply (the partner chosen, the caret above the quote) or a forward
// (no recipient chosen) from the user's copy `messageNumber`; nothing when it is gone.
void AnswerMessage(AnswerKind kind, DWORD messageNumber);

// The same for the selected row; nothing without a selection.
void AnswerSelectedMessage(AnswerKind kind);
