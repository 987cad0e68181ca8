/*
 * Takes the tavenadm command line apart and carries out most of its commands. RunTavenadm removes
 * the options from the argument list, calls itself again for --language and --passwords, and
 * passes what is left to one Admin function. Those share a few helpers: SharingProblem refuses
 * unsuitable file systems before a file is opened, OpenOrReport opens a record file or says why it
 * cannot, and Walk hands decoded records to a visitor. Init and demo build their record files in a
 * scratch folder and move them into place at the end. Check only reports, while repair deletes,
 * after a fresh look at each owner and message.
 */
#include "tavenadm.h"

#include "admin_files.h"
#include "backup.h"
#include "office_value_advice.h"
#include "password_command.h"
#include "desktop_entry.h"
#include "office_language.h"
#include "password_input.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <system_error>
#include <type_traits>

#include "message_pair.h"
#include "recman_create.h"
#include "message_record.h"
#include "password.h"
#include "recman_create.h"
#include "recman_link.h"
#include "recman_server.h"
#include "recman_text.h"
#include "record_file_system.h"
#include "recman_tools.h"
#include "record_fields.h"
#include "record_store.h"
#include "user_record.h"

// ---- shared with the other commands' files (admin_files.h) ----------------------------

std::string WithSeparator(const std::string& directory) {
  // An empty name stays empty; with a separator it would become the root directory.
  if (directory.empty() || directory.back() == '/') return directory;
  return directory + "/";
}

// The default text says little by itself; Describe adds the number, which identifies the status.
static std::string StatusText(int16_t status) {
  switch (status) {
    case B_IO_ERROR: return "I/O error";
    case B_FILE_NOT_OPEN: return "file not open";
    case B_KEY_NOT_FOUND: return "key not found";
    case B_DUPLICATE_KEY: return "duplicate key value";
    case B_INVALID_KEY_NUMBER: return "invalid key number";
    case B_NO_CURRENT_RECORD: return "no current record";
    case B_END_OF_FILE: return "end of file";
    case B_FILE_NOT_FOUND: return "file not found";
    case B_BUFFER_TOO_SHORT: return "data buffer too short";
    case B_NOT_A_RECORD_FILE: return "not a record file";
    case B_CONFLICT: return "record changed by another workstation";
    case B_LOCKED: return "file locked by other workstations";
    default: return "record manager status";
  }
}

std::string Describe(int16_t status) {
  return StatusText(status) + " (status " + std::to_string(status) + ")";
}

// Moves `from` to `to` unless `to` exists: a file that another run put there first stays.
int MoveNoReplace(const std::string& from, const std::string& to) {
  // The test for an existing name and the move are one step in the kernel, so two runs cannot both
  // succeed. The result is 0 or an errno value, which callers pass to strerror.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS mean that the file system or the kernel does not know the flag. Other
  // errors, EEXIST among them, are the answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without it: a hard link refuses an existing name as well.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  // For a moment the file has both names. Prepare removes its scratch folder afterwards, and with
  // it a source name that could not be unlinked.
  unlink(from.c_str());
  return 0;
}

// A directory the tool may change: the record files and the value live in it.
bool WritableOrReport(const std::string& directoryArgument, std::ostream& err) {
  // Creating or renaming a file in a directory needs both the right to write and the right to
  // search it.
  if (access(directoryArgument.c_str(), W_OK | X_OK) == 0) return true;
  err << "tavenadm: cannot write in " << directoryArgument << ": " << std::strerror(errno)
      << "; run it as a user who may write there (the owner or a member of the office group)\n";
  return false;
}

// Record texts as terminal text: a control character written into a record must not
// reach the terminal, where it could drive it, so it is shown as \xNN.
std::string TerminalText(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      // Room for the backslash, the x, two digits and the NUL: a line feed becomes \x0A.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  // Bytes 0x80 to 0x9F may pass the loop above, because this conversion turns them into characters
  // of the code page or U+FFFD and not into control codes.
  return Cp1252ToUtf8(shown);
}

// A walk that a record file's damage stopped; recutil names the damaged records.
void ReportReadFailure(const std::string& path, int16_t status, std::ostream& err) {
  err << "tavenadm: cannot read " << path << ": " << Describe(status);
  // Only this status points at damage inside the file, so only then is the user sent to recutil.
  if (status == B_NOT_A_RECORD_FILE) err << "; recutil check " << path << " names the damage";
  err << "\n";
}

bool OpenOrReport(OwnRecordFile& file, const std::string& path, std::ostream& err) {
  int16_t status = file.Open(path);
  if (status == B_OK) return true;
  // A problem in the link itself is the better explanation, so it is looked for first; the server
  // is named only when the link is sound and the status is an I/O error.
  std::string why = RecmanLinkProblem(path);
  // A sound link that does not open: the server, or this user's way in, is what failed.
  if (why.empty() && status == B_IO_ERROR && recman::IsLinkFile(path))
    why = "the server was not reached or did not let this user in (each user needs the "
          "server's credentials, ~/.pgpass or a service file, and for TLS its root certificate)";
  err << "tavenadm: cannot open " << path << ": " << Describe(status) << (why.empty() ? "" : ": " + why)
      << "\n";
  return false;
}

// Turns the argument into the form used as a key: Windows-1252, with a to z raised to capitals, so
// "mueller" finds MUELLER. On false the reason has been printed and `userId` must not be used.
bool UserIdArgument(const std::string& argument, std::string& userId, std::ostream& err) {
  if (!Utf8ToCp1252(argument, userId)) {
    err << "tavenadm: the user-id is not valid text for the directory\n";
    return false;
  }
  // User-ids are always entered in upper case.
  for (char& c : userId)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Tested after the conversion, so the limit counts characters and not UTF-8 bytes.
  if (userId.empty() || userId.size() > kUserIdLength) {
    err << "tavenadm: a user-id has 1 to " << kUserIdLength << " characters\n";
    return false;
  }
  return true;
}

namespace {

// ---- text at the terminal ---------------------------------------------------------------

// Windows-1252 0x80..0x9F; 0 where the code page has no character.
const uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes are enough, since callers pass codes from a 16-bit table, U+FFFD or plain bytes.
// 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// ---- the files --------------------------------------------------------------------------

int16_t InsertUser(PositionBlock& position, const char* userId, const char* lastName,
                   const char* firstName, const char* businessPhone, const char* privatePhone) {
  // The texts must already be Windows-1252; nothing is converted here.
  UserRecord user = EmptyUser();
  SetUserId(user, userId);
  SetUserNames(user, lastName, firstName);
  SetUserPhones(user, businessPhone, privatePhone);
  uint16_t length = kDirectoryRecordSize;
  KeyBuffer key;
  return RecordCall(B_INSERT, position, &user, length, key, kDirectoryKeyRecordNumber);
}

int16_t ReadMessage(PositionBlock& position, uint32_t number, MessageRecord& record) {
  KeyBuffer key;
  key.SetUInt32(number);
  // `length` goes in as the room in the buffer and comes back as the record's length, so it is set
  // afresh before each read.
  uint16_t length = kStoreBufferSize;
  int16_t status = RecordCall(B_GET_EQUAL, position, &record, length, key, kStoreKeyNumber);
  if (!ReadSucceeded(status)) return status;
  // The fields are terminated so that they can be read as C strings. A successful read is then
  // reported as B_OK, which lets callers compare with that one value.
  TerminateMessageFields(record);
  return B_OK;
}

// Meant to follow a ReadMessage of the same message through the same position block. The length is
// worked out from the record's text, so a changed text also changes the stored size.
int16_t UpdateMessage(PositionBlock& position, MessageRecord& record) {
  uint16_t length = MessageStoredLength(record);
  KeyBuffer key;
  return RecordCall(B_UPDATE, position, &record, length, key, kStoreKeyNumber);
}

// ---- demo data --------------------------------------------------------------------------

struct DemoUser {
  const char* userId;
  const char* lastName;
  const char* firstName;
  const char* businessPhone;
  const char* privatePhone;
};

// The names are Windows-1252 like the stored fields, so 0xFC is the u with two dots; AdminUsers
// converts it for the terminal.
const DemoUser kDemoUsers[] = {
    {"BAKER", "Baker", "Susan", "+1 555 0101", "+1 555 0191"},
    {"MUELLER", "M\xFCller", "Hans", "+49 89 4711-20", ""},
    {"NGUYEN", "Nguyen", "Linh", "+1 555 0103", "+1 555 0193"},
    {"OCONNOR", "O'Connor", "Patrick", "+353 1 555 0104", ""},
    {"ROSSI", "Rossi", "Giulia", "+39 02 555 0105", "+39 02 555 0195"},
};

struct DemoMessage {
  const char* sender;
  const char* recipient;
  // An age instead of a date keeps the demo recent whenever it is made: 4 * 24 * 60 + 35 is four
  // days and 35 minutes before the run.
  int minutesAgo;
  bool read;
  const char* subject;
  const char* text;
};

// Oldest first, and FillRecordFiles writes them in this order, so replies come after the messages
// they answer. Each sender and recipient must be one of kDemoUsers, or AdminCheck would warn of an
// owner who is not in the directory.
const DemoMessage kDemoMessages[] = {
    {"BAKER", "MUELLER", 4 * 24 * 60 + 35, true, "Budget meeting on Thursday",
     "Hans,\r\n\r\ncould we move the budget meeting to Thursday at 10?\r\n\r\nSusan"},
    {"MUELLER", "BAKER", 4 * 24 * 60 + 12, true, "Re: Budget meeting on Thursday",
     "Thursday at 10 is fine. I will book room 2.\r\n\r\nHans"},
    {"MUELLER", "ROSSI", 3 * 24 * 60 + 300, true, "Quarterly figures",
     "The quarterly figures are in the shared folder.\r\nPlease check the sales column."},
    {"BAKER", "NGUYEN", 2 * 24 * 60 + 90, true, "Visitor at reception",
     "A visitor from the bank is waiting for you at reception."},
    {"NGUYEN", "ROSSI", 2 * 24 * 60 + 20, false, "Printer on the second floor",
     "The printer on the second floor is out of toner again."},
    {"ROSSI", "NGUYEN", 2 * 24 * 60 + 5, false, "Re: Printer on the second floor",
     "I ordered new toner, it should arrive tomorrow."},
    {"OCONNOR", "BAKER", 26 * 60, false, "Holiday schedule",
     "Susan,\r\n\r\nplease add my leave from 3 to 14 August to the holiday schedule.\r\n\r\n"
     "Thanks,\r\nPatrick"},
    {"BAKER", "OCONNOR", 25 * 60, false, "Re: Holiday schedule",
     "Done. Have a good time!"},
    {"OCONNOR", "MUELLER", 6 * 60, false, "Server maintenance tonight",
     "The file server will be down from 20:00 to 22:00 tonight."},
    {"NGUYEN", "NGUYEN", 3 * 60, false, "Reminder: renew parking permit",
     "Renew the parking permit before Friday."},
    {"ROSSI", "MUELLER", 95, false, "Lunch today?",
     "Shall we try the new place around the corner at 12:30?"},
    {"ROSSI", "BAKER", 15, false, "Thank you!",
     "Thank you for organising the meeting, it was very useful."},
};

void StampMinutesAgo(std::time_t now, int minutes, MessageRecord& record) {
  std::time_t when = now - static_cast<std::time_t>(minutes) * 60;
  std::tm local{};
  localtime_r(&when, &local);
  // A tm counts months from 0 and years from 1900, whereas the record holds them as written.
  record.sentDate = MakeRecordDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  // localtime_r may give second 60 for a leap second; it is stored as 59, because AdminCheck takes
  // anything above as out of range.
  record.sentTime = MakeRecordTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec);
}

// Writes a pair the way sending does; a message marked read is then opened as its
// recipient would.
int16_t WritePair(PositionBlock& position, const DemoMessage& message, std::time_t now) {
  MessageRecord content = EmptyMessage();
  StampMinutesAgo(now, message.minutesAgo, content);
  SetMessageSubject(content, message.subject);
  SetMessageText(content, message.text);
  // One call writes both copies, the sender's outgoing one and the recipient's incoming one, and
  // returns their numbers.
  const PairResult written = WriteMessagePair(position, message.sender, message.recipient, content);
  if (written.status != B_OK) return written.status;
  if (!message.read) return B_OK;

  // As the recipient opening it: the incoming copy, then the copy it names.
  int16_t status;
  MessageRecord incoming, outgoing;
  if ((status = ReadMessage(position, written.numbers.incoming, incoming)) != B_OK) return status;
  // The incoming copy is marked first. If the second update fails, the pair is one that AdminCheck
  // only warns about; an outgoing copy read ahead of its incoming one is an error there.
  incoming.status = StatusRead;
  if ((status = UpdateMessage(position, incoming)) != B_OK) return status;
  if ((status = ReadMessage(position, incoming.partnerNumber, outgoing)) != B_OK) return status;
  outgoing.status = StatusRead;
  return UpdateMessage(position, outgoing);
}

// ---- listing ----------------------------------------------------------------------------

std::string Pad(const std::string& utf8, size_t width) {
  // Width in characters: count the bytes that start one.
  size_t characters = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a name with an umlaut
  // lines up with the others.
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++characters;
  // Text that fills its column or exceeds it still gets one blank, so two columns do not run
  // together: Pad("in", 4) gives two blanks, and a ten-character text in a column of 9 gives one.
  return characters >= width ? utf8 + " " : utf8 + std::string(width - characters, ' ');
}

std::string DateTimeText(const RecordDate& date, const RecordTime& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month,
                date.day, time.hour, time.minute, time.second);
  return text;
}

// An unknown copy type is shown as "?", so a damaged record can still be listed. StatusName does
// the same for states.
const char* CopyTypeText(char copyType) {
  return copyType == kCopyIncoming ? "in" : copyType == kCopyOutgoing ? "out" : "?";
}

const char* StatusName(uint8_t status) {
  switch (status) {
    case StatusSent: return "sent";
    case StatusRead: return "read";
    case StatusNew: return "new";
    default: return "?";
  }
}

void PrintMessage(std::ostream& out, const MessageRecord& r) {
  out << Pad(std::to_string(r.messageNumber), 7) << Pad(TerminalText(FieldText(r.ownerId)), 9)
      << Pad(CopyTypeText(r.copyType), 4) << Pad(StatusName(r.status), 5)
      << Pad(TerminalText(FieldText(r.partnerId)), 9) << Pad(std::to_string(r.partnerNumber), 8)
      << Pad(DateTimeText(r.sentDate, r.sentTime), 20) << TerminalText(FieldText(r.subject))
      << "\n";
}

// The widths must match those in PrintMessage column by column.
void PrintMessageHeader(std::ostream& out) {
  out << Pad("NUMBER", 7) << Pad("OWNER", 9) << Pad("COPY", 4) << Pad("STATE", 5)
      << Pad("PARTNER", 9) << Pad("PARTNER#", 8) << Pad("SENT", 20) << "SUBJECT\n";
}

// Walks a key from a starting read; calls `visit` for each record until it returns false.
// Returns the status that ended the walk (9 at the end).
template <class Record>
int16_t Walk(PositionBlock& position, uint16_t firstOperation, KeyBuffer& key, int8_t keyNumber,
             uint16_t bufferSize, const std::function<bool(Record&, uint16_t length)>& visit) {
  // `record` is the raw buffer of the reads. The visitor gets the decoded copy, so what it changes
  // there does not reach the next read.
  Record record;
  uint16_t length = bufferSize;
  int16_t status = RecordCall(firstOperation, position, &record, length, key, keyNumber);
  while (ReadSucceeded(status)) {
    // The length as the record manager reported it goes to the visitor, while decoding is limited
    // to the buffer. AdminCheck relies on the unlimited number to find records of a wrong size.
    uint16_t stored = length;
    Record decoded;
    if constexpr (std::is_same_v<Record, MessageRecord>)
      DecodeMessage(&record, stored < bufferSize ? stored : bufferSize, decoded);
    else
      DecodeUser(&record, stored < bufferSize ? stored : bufferSize, decoded);
    // B_OK therefore means that the visitor stopped the walk, and B_END_OF_FILE that the records
    // ran out.
    if (!visit(decoded, stored)) return B_OK;
    // The read before has overwritten `length` with the size of its record; without this the next,
    // longer record would not fit.
    length = bufferSize;
    status = RecordCall(B_GET_NEXT, position, &record, length, key, keyNumber);
  }
  return status;
}

const char kUsage[] =
    "usage: tavenadm COMMAND DIR\n"
    "  init DIR [GROUP]      create STATUS.DBD and ADR.DBD with the administrator ADMIN;\n"
    "                        with GROUP, the record files and DIR become writable by it\n"
    "       ... --language CODE  (init and demo) also make CODE (ENG, DEU) the office's\n"
    "                        language: TAVENL.INI says it, TAVENL.HLP is its help file\n"
    "  demo DIR [GROUP]      init, then five users and a dozen messages between them\n"
    "  users DIR             list the users\n"
    "  messages DIR [USER]   list all messages, or one user's in the order of his list\n"
    "       ... --server CONNINFO  (init and demo, without GROUP) the record files as\n"
    "                        tables ADR and STATUS on the PostgreSQL server that CONNINFO\n"
    "                        (a libpq connection string without password) reaches, and\n"
    "                        ADR.DBD and STATUS.DBD as links to them\n"
    "       ... --passwords  (init and demo) read a password for each user made (ADMIN,\n"
    "                        then the demo's five): typed twice at the terminal, or one\n"
    "                        line each from standard input; an empty line leaves none\n"
    "  check DIR             check records, message pairs, the office value and the\n"
    "                        files' modes; exits 0 when all is well, 1 with warnings only,\n"
    "                        2 with errors (or when the files cannot be read)\n"
    "  repair DIR [--new-office-value]\n"
    "                        remove messages whose owner is not in the directory and what\n"
    "                        stopped runs left; make a lost TAVENL.SLT anew only where no\n"
    "                        password depends on it, or with --new-office-value, which\n"
    "                        clears the passwords stored with the lost one\n"
    "  upgrade DIR           give STATUS.DBD the keys of this program's version (key 10,\n"
    "                        which lists a user's messages from the index alone); one\n"
    "                        transaction, which others wait for: best when the office is quiet;\n"
    "                        then its text index (Find), built in short steps\n"
    "  backup DIR DEST       copy the record files and the office value into the new\n"
    "                        folder DEST while the workstations go on working\n"
    "  restore BACKUP DIR    put a backup back; refused while workstations of this host\n"
    "                        work in DIR (those of other hosts must have exited)\n"
    "  password DIR USER [--set]\n"
    "                        clear USER's password (the next login sets one), or with\n"
    "                        --set store one, typed twice at the terminal or one line\n"
    "                        from standard input\n"
    "  desktop DIR [--autostart]\n"
    "                        put TavenNote of DIR into this user's desktop menu (and with\n"
    "                        --autostart, start it with the desktop session)\n"
    "  --help, --version\n";

}  // namespace

// Outside 0x80 to 0x9F a Windows-1252 byte equals its Unicode code. Within that range the table
// decides, so 0x80 becomes the euro sign, and a byte without a character becomes U+FFFD.
std::string Cp1252ToUtf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x80 && c < 0xA0)
      AppendUtf8(out, kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : 0xFFFD);
    else
      AppendUtf8(out, c);
  }
  return out;
}

// Decodes one character at a time and fails at the first one that the code page lacks. On false,
// `result` may hold the part converted so far. Example: C3 BC gives 3, then 3 * 64 + 0x3C = 0xFC,
// which is stored as that byte.
bool Utf8ToCp1252(const std::string& text, std::string& result) {
  result.clear();
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t code;
    size_t extra;
    if (c < 0x80) { code = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { code = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { code = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { code = c & 0x07; extra = 3; }
    else return false;
    // For a text that ends in a lone C3, `extra` is 1 and i + 1 equals the size, so the loop below
    // never reads past the end.
    if (i + extra >= text.size()) return false;  // cut off inside a character
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      code = (code << 6) | (cc & 0x3F);
    }
    i += extra + 1;
    // The record fields end at a NUL, so a text with one inside would be cut there.
    if (code == 0) return false;
    // Codes 0x80 to 0x9F are left out on purpose of the test: as bytes they would mean other
    // characters. They go to the table search, which does not hold them, and are refused.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
      result += static_cast<char>(code);
      continue;
    }
    bool found = false;
    // The position in the table gives the byte: the euro sign is entry 0 and becomes 0x80.
    for (int k = 0; k < 32; ++k) {
      if (kCp1252High[k] != 0 && kCp1252High[k] == code) {
        result += static_cast<char>(0x80 + k);
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

namespace {

namespace fs = std::filesystem;

// Folders of a run that was stopped before it moved its files into place.
constexpr const char kScratchPrefix[] = ".tavenadm-";

// Why SQLite record files in `directory` must not be shared there; empty when they may.
std::string SharingProblem(const std::string& directory) {
  // The office's own NetworkLocks setting goes into the judgement, so a network file system is
  // refused only where the office has not vouched for it.
  const auto refused = FindUnshareableRecordFile(directory, AdminNetworkLocksAllowed(directory));
  if (!refused) return "";
  const std::string where = refused->path + " lies on ";
  const std::string server = "the office needs the server engine (README, \"Offices across a network\")";
  // Here the setting is not offered as a way out, since the file system cannot carry the locks at
  // all.
  if (refused->fileSystem.sharing == RecmanSharing::NoLocks)
    return where + "a file system that cannot carry locks between workstations (" +
           refused->fileSystem.description + "): shared there it would be damaged; " + server;
  return where + "a network file system (" + refused->fileSystem.description +
         "): workstations on several hosts may share it only if it carries locks between them; "
         "an office that has made sure of that sets NetworkLocks=1 in TAVENL.INI, otherwise " + server;
}

// What a stopped init or login leaves: the folder above, or the office value's temporary.
bool IsLeftover(const std::string& name) {
  // Matches by the start of the name, because the rest is chosen anew on each run. AdminRepair
  // deletes what matches, so a prefix added here must not fit a file that the office needs.
  return name.rfind(kScratchPrefix, 0) == 0 ||
         name.rfind(std::string(".") + kOfficeValueFile + ".", 0) == 0 ||
         name.rfind(std::string(".") + kOfficeFingerprintFile + ".", 0) == 0;
}

// The files every workstation runs or loads: nobody but their owner may write them, or
// every workstation runs whatever an office user put there.
bool IsProgramFile(const std::string& name) {
  // Exact names for the programs and their settings, beginnings for language and help files, and
  // for libraries "lib" together with ".so" anywhere, which also covers names with a version
  // behind it.
  return name == "TAVENL" || name == "tavenadm" || name == "recutil" || name == "TAVENL.HLP" ||
         name == "TAVENL.INI" || name.rfind("TAVENLL.", 0) == 0 || name.rfind("TAVENLH.", 0) == 0 ||
         (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos);
}

// The names are collected before callers act on them, so they may delete or change files while
// looping. A directory that cannot be read gives an empty list, and sorting keeps the order of
// messages steady.
std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Both record files with the administrator, and for the demo its users and messages, made
// in `scratch`; messages name the files by `directory`, where they will be.
bool FillRecordFiles(const std::string& scratch, const std::string& directory, bool demo,
                     std::ostream& err) {
  std::string error;
  if (RecmanCreateFile(DirectoryPath(scratch), DirectoryKeyDefinitions(), error) != 0) {
    err << "tavenadm: cannot create " << DirectoryPath(directory) << ": " << error << "\n";
    return false;
  }
  if (RecmanCreateFile(StorePath(scratch), StoreKeyDefinitions(), error) != 0) {
    err << "tavenadm: cannot create " << StorePath(directory) << ": " << error << "\n";
    return false;
  }
  OwnRecordFile users;
  if (!OpenOrReport(users, DirectoryPath(scratch), err)) return false;
  int16_t status = InsertUser(users.position(), kAdministratorId, "Administrator", "", "", "");
  if (status != B_OK) {
    err << "tavenadm: cannot add the administrator to " << DirectoryPath(directory) << ": "
        << Describe(status) << "\n";
    return false;
  }
  // A plain init ends here, with the administrator in the directory and an empty message store.
  if (!demo) return true;
  for (const DemoUser& u : kDemoUsers) {
    status = InsertUser(users.position(), u.userId, u.lastName, u.firstName, u.businessPhone,
                        u.privatePhone);
    if (status != B_OK) {
      err << "tavenadm: cannot add user " << u.userId << ": " << Describe(status) << "\n";
      return false;
    }
  }
  OwnRecordFile store;
  if (!OpenOrReport(store, StorePath(scratch), err)) return false;
  // Taken once for all messages, so that the distances between them stay as listed in
  // kDemoMessages.
  const std::time_t now = std::time(nullptr);
  for (const DemoMessage& m : kDemoMessages) {
    status = WritePair(store.position(), m, now);
    if (status != B_OK) {
      err << "tavenadm: cannot write the message \"" << m.subject << "\": " << Describe(status)
          << "\n";
      return false;
    }
  }
  return true;
}

// The record files made in `scratch` become tables on the server that `conninfo` reaches,
// each with its link in the SQLite file's place, the records copied there.
bool PutOnServer(const std::string& scratch, const std::string& conninfo, std::ostream& err) {
  const std::pair<const char*, const std::string*> files[] = {{"STATUS", &StoreKeyDefinitions()},
                                                              {"ADR", &DirectoryKeyDefinitions()}};
  for (const auto& [name, keys] : files) {
    // The link first gets a name of its own, because the .DBD name still belongs to the SQLite
    // file whose records are to be copied.
    const std::string file = scratch + name + ".DBD", link = scratch + name + ".LNK";
    std::string error;
    long long copied = 0;
    if (RecmanCreateServerFile(link, *keys, conninfo, name, error) != B_OK) {
      err << "tavenadm: cannot make the record file " << name << " on the server: " << error << "\n";
      return false;
    }
    // The rename puts the link in the place of the SQLite file and so drops the source; it must
    // come after a successful copy. An empty `error` means that the rename was what failed, and
    // errno tells why.
    if (RecmanCopyFile(file, link, copied, error) != B_OK || rename(link.c_str(), file.c_str()) != 0) {
      err << "tavenadm: cannot fill " << name << " on the server: " << (error.empty() ? std::strerror(errno) : error)
          << "; drop its schema " << recman::SchemaFor(name) << " there before trying again\n";
      return false;
    }
  }
  return true;
}

// Program files writable by their owner alone; says what it changed.
void ProtectProgramFiles(const std::string& directory, std::ostream& out) {
  for (const std::string& name : NamesIn(directory)) {
    if (!IsProgramFile(name)) continue;
    struct stat info;
    // A link is left as it is: its mode is that of what it points at, elsewhere.
    if (lstat((directory + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) continue;
    // Only the write bits of group and others go; the remaining bits stay. 0775 becomes 0755 and
    // 0664 becomes 0644.
    const mode_t mode = info.st_mode & 07777 & ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
    if (chmod((directory + name).c_str(), mode) == 0)
      out << "made " << directory << name << " writable by its owner only\n";
    else
      out << "warning: cannot make " << directory << name << " writable by its owner only: "
          << std::strerror(errno) << "\n";
  }
}

bool SetGroupAndMode(const std::string& path, gid_t group, mode_t mode, std::ostream& err) {
  // The user number -1 leaves the owner unchanged. The group is changed before the mode, or a mode
  // such as 0660 would let the former group in for a moment.
  if (chown(path.c_str(), static_cast<uid_t>(-1), group) != 0 || chmod(path.c_str(), mode) != 0) {
    err << "tavenadm: cannot give " << path << " to the office group: " << std::strerror(errno)
        << "\n";
    return false;
  }
  return true;
}

// init and demo: everything is made in a private folder inside the directory and moved
// into place at the end, so a stopped run leaves the record files whole or absent.
int Prepare(const std::string& directoryArgument, const std::string& group, const std::string& server,
            bool demo, std::ostream& out, std::ostream& err) {
  // The checks that need no change come first: the group, the file system, the directory and the
  // existing files. Then the record files are filled, moved to the server if asked, given their
  // group, and put in place after the office value exists.
  if (directoryArgument.empty()) {
    err << "tavenadm: no directory given\n";
    return kAdminUsage;
  }
  // -1 stands for "no group given"; `grouped` below tests for it.
  gid_t groupId = static_cast<gid_t>(-1);
  if (!group.empty()) {
    const struct group* entry = getgrnam(group.c_str());
    if (entry == nullptr) {
      err << "tavenadm: there is no group \"" << group << "\"; nothing was changed\n";
      return kAdminFailed;
    }
    groupId = entry->gr_gid;
  }
  // Before anything is made, also the directory itself.
  const std::string sharing = SharingProblem(WithSeparator(directoryArgument));
  if (!sharing.empty()) {
    err << "tavenadm: " << sharing << "; nothing was changed\n";
    return kAdminFailed;
  }
  std::error_code ec;
  fs::path directoryPath(directoryArgument);
  if (!fs::exists(directoryPath, ec)) {
    if (!fs::create_directories(directoryPath, ec)) {
      err << "tavenadm: cannot create " << directoryArgument << ": " << ec.message() << "\n";
      return kAdminFailed;
    }
  } else if (!fs::is_directory(directoryPath, ec)) {
    err << "tavenadm: " << directoryArgument << " is not a directory\n";
    return kAdminFailed;
  }
  const std::string directory = WithSeparator(directoryArgument);
  for (const std::string& path : {StorePath(directory), DirectoryPath(directory)}) {
    // The status of the name itself is taken, so a link that points nowhere also counts as
    // existing and is not replaced.
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
      err << "tavenadm: " << path << " already exists; nothing was changed\n";
      return kAdminFailed;
    }
  }

  // mkdtemp writes the folder's final name over the X's and makes it accessible to its owner
  // alone. It lies inside the directory so that the final move is a rename within one file system,
  // and its prefix lets repair find it after a stopped run.
  std::string scratchName = directory + kScratchPrefix + "XXXXXX";
  if (mkdtemp(scratchName.data()) == nullptr) {
    err << "tavenadm: cannot write in " << directory << ": " << std::strerror(errno) << "\n";
    return kAdminFailed;
  }
  const std::string scratch = scratchName + "/";
  // Every failure from here on must go through this, or the scratch folder would stay behind.
  auto fail = [&]() {
    fs::remove_all(scratchName, ec);
    return kAdminFailed;
  };
  const bool grouped = groupId != static_cast<gid_t>(-1);
  // Done before any record file is made, so a group that this user may not assign ends the run
  // early.
  if (grouped && !SetGroupAndMode(scratchName, groupId, 0700, err)) return fail();
  if (!FillRecordFiles(scratch, directory, demo, err)) return fail();
  // After the filling, because the server tables are copies of the finished SQLite files; from
  // here on the scratch .DBD files are links.
  if (!server.empty() && !PutOnServer(scratch, server, err)) return fail();
  if (grouped && !(SetGroupAndMode(StorePath(scratch), groupId, 0660, err) &&
                   SetGroupAndMode(DirectoryPath(scratch), groupId, 0660, err)))
    return fail();

  // Made in the directory itself, not in the scratch folder, and before the record files move:
  // once ADR.DBD is there, so is the value that its passwords need.
  OfficeValue office;
  const int16_t officeStatus = LoadOfficeValue(directory, true, office);
  if (officeStatus != B_OK) {
    err << "tavenadm: cannot make " << directory << kOfficeValueFile << ": "
        << (officeStatus == B_FILE_NOT_FOUND ? "it cannot be written"
                                             : "the file there is damaged; restore it from a backup")
        << "\n";
    return fail();
  }
  // A run stopped between the value and its fingerprint left the value alone; no record
  // file is in place yet, so no password can depend on another value.
  if (InspectOfficeValue(directory).state == OfficeValueState::Unconfirmed &&
      !RecordOfficeFingerprint(directory, office)) {
    err << "tavenadm: cannot write " << directory << kOfficeFingerprintFile << ": " << std::strerror(errno) << "\n";
    return fail();
  }
  // The store first: a directory with ADR.DBD is a prepared one.
  for (const std::string& name : {std::string("STATUS.DBD"), std::string("ADR.DBD")}) {
    // If another run has put its files there since the test above, this fails with "File exists"
    // and that run's file stays.
    const int error = MoveNoReplace(scratch + name, directory + name);
    if (error != 0) {
      err << "tavenadm: cannot put " << directory << name << " in place: " << std::strerror(error)
          << "\n";
      return fail();
    }
  }
  fs::remove_all(scratchName, ec);

  // The directory is opened to the group only now, when both record files are in place.
  if (grouped) {
    // New files in the directory (SQLite's journals) take the office group.
    if (!SetGroupAndMode(directory, groupId, 02775, err)) return kAdminFailed;
    out << "gave " << DirectoryPath(directory) << ", " << StorePath(directory) << " and "
        << directory << " to the group " << group << "\n";
  }
  ProtectProgramFiles(directory, out);
  const std::string where = server.empty() ? "" : ", a link to its tables on the server";
  out << "created " << DirectoryPath(directory) << where << " with the administrator ADMIN (no password yet)\n";
  out << "created " << StorePath(directory) << where << "\n";
  if (demo)
    out << "added " << std::size(kDemoUsers) << " users and " << std::size(kDemoMessages)
        << " messages (no passwords)\n";
  return kAdminOk;
}

}  // namespace

// Only a regular file is read: a FIFO there would keep tavenadm waiting.
bool AdminNetworkLocksAllowed(const std::string& directory) {
  // O_NONBLOCK makes opening a FIFO return at once; the test for a regular file then leaves it
  // unread. `directory` must end in '/'.
  const int fd = open((directory + "TAVENL.INI").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  std::string text;
  char chunk[4096];
  ssize_t n = 0;
  // No further chunk is read once 1 MiB is reached, so a huge file cannot fill the memory.
  // Anything unreadable leaves the text empty, which means "not allowed".
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    while (text.size() < (1u << 20) && (n = read(fd, chunk, sizeof chunk)) > 0)
      text.append(chunk, size_t(n));
  close(fd);
  // Lower case makes section and key names independent of their spelling. A line of blanks becomes
  // empty: the first erase removes everything, and the second then starts at npos + 1, which is 0.
  auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r"));
    s.erase(s.find_last_not_of(" \t\r") + 1);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::istringstream lines(text);
  bool options = false;
  for (std::string line; std::getline(lines, line);) {
    const std::string l = trim(line);
    if (!l.empty() && l[0] == '[') {
      // A new section header switches the flag on or off, so the key counts only below [options].
      options = l.rfind("[options]", 0) == 0;
      continue;
    }
    // The first matching line decides. " NetworkLocks = 1 " gives the key "networklocks" and the
    // value 1, so true; a value of 10 or "yes" gives false.
    const size_t equals = l.find('=');
    if (options && equals != std::string::npos && trim(l.substr(0, equals)) == "networklocks")
      return std::atoi(trim(l.substr(equals + 1)).c_str()) == 1;
  }
  return false;
}

int AdminInit(const std::string& directory, std::ostream& out, std::ostream& err,
              const std::string& group, const std::string& server) {
  return Prepare(directory, group, server, false, out, err);
}

int AdminDemo(const std::string& directory, std::ostream& out, std::ostream& err,
              const std::string& group, const std::string& server) {
  return Prepare(directory, group, server, true, out, err);
}

int AdminUsers(const std::string& directoryArgument, std::ostream& out, std::ostream& err) {
  std::string path = DirectoryPath(WithSeparator(directoryArgument));
  OwnRecordFile users;
  if (!OpenOrReport(users, path, err)) return kAdminFailed;
  out << Pad("NUMBER", 7) << Pad("USER-ID", 9) << Pad("PASSWORD", 9) << Pad("NAME", 40)
      << Pad("BUSINESS", 22) << "PRIVATE\n";
  KeyBuffer key;
  // Walks the last-name key, so the list comes out by name and not by number.
  int16_t status = Walk<UserRecord>(
      users.position(), B_GET_FIRST, key, kDirectoryKeyLastName, kDirectoryRecordSize,
      [&](UserRecord& u, uint16_t) {
        out << Pad(std::to_string(u.recordNumber), 7) << Pad(TerminalText(FieldText(u.userId)), 9)
            << Pad(UserHasPassword(u) ? "set" : "none", 9)
            << Pad(TerminalText(ComposeDisplayName(u)), 40)
            << Pad(TerminalText(FieldText(u.businessPhone)), 22)
            << TerminalText(FieldText(u.privatePhone)) << "\n";
        return true;
      });
  // The visitor never stops the walk, so any other status means that reading broke off and the
  // rows already printed are incomplete.
  if (status != B_END_OF_FILE) {
    ReportReadFailure(path, status, err);
    return kAdminFailed;
  }
  return kAdminOk;
}

int AdminMessages(const std::string& directoryArgument, const std::string& userArgument,
                  std::ostream& out, std::ostream& err) {
  std::string userId;
  if (!userArgument.empty() && !UserIdArgument(userArgument, userId, err)) return kAdminUsage;
  std::string path = StorePath(WithSeparator(directoryArgument));
  OwnRecordFile store;
  if (!OpenOrReport(store, path, err)) return kAdminFailed;
  PrintMessageHeader(out);
  KeyBuffer key;
  int16_t status;
  if (userId.empty()) {
    status = Walk<MessageRecord>(store.position(), B_GET_FIRST, key, kStoreKeyNumber,
                                 kStoreBufferSize, [&](MessageRecord& r, uint16_t) {
                                   PrintMessage(out, r);
                                   return true;
                                 });
  } else {
    // The owner, its NUL and 0xFF bytes: before the owner's newest record.
    std::memset(key.bytes, 0xFF, sizeof key.bytes);
    // The copy includes the NUL. Without it the key would be the name followed by 0xFF, which
    // sorts behind the owner's records, and the read would start at a later owner.
    std::memcpy(key.bytes, userId.c_str(), userId.size() + 1);
    status = Walk<MessageRecord>(store.position(), B_GET_GE, key, kStoreKeyList,
                                 kStoreBufferSize, [&](MessageRecord& r, uint16_t) {
                                   // The key goes on to the next owner's records, so the first
                                   // foreign one ends the list.
                                   if (FieldText(r.ownerId) != userId) return false;
                                   PrintMessage(out, r);
                                   return true;
                                 });
  }
  // B_OK comes from the stop at the next owner, B_END_OF_FILE from the end of the store; both are
  // complete lists.
  if (status != B_OK && status != B_END_OF_FILE) {
    ReportReadFailure(path, status, err);
    return kAdminFailed;
  }
  return kAdminOk;
}

namespace {

// Files made before key 10 answer 6 for it.
bool HasListRowsKey(PositionBlock& position) {
  KeyBuffer key;
  uint16_t length = 0;
  // Asks for the key alone, so no data buffer is needed. Only "invalid key number" says the key is
  // absent; an empty store answers with another status and counts as having it.
  return RecordCall(B_GET_FIRST + B_GET_KEY, position, nullptr, length, key, kStoreKeyRows) != B_INVALID_KEY_NUMBER;
}

// Program files that office users could change, and what stopped runs left.
template <class Problem>
void CheckFiles(const std::string& directory, Problem& problem) {
  // stat follows a link here, because the directory meant is the one the link leads to; the files
  // below are looked at with lstat, so links among them are skipped.
  struct stat folder;
  if (stat(directory.c_str(), &folder) != 0) return;
  if (folder.st_mode & S_IWOTH)
    problem(false, directory + " is writable by everyone, who could put files in the program's place: "
                               "chmod o-w " + directory);
  for (const std::string& name : NamesIn(directory)) {
    const std::string path = directory + name;
    // A leftover gets this one warning, and the tests for program files are passed over.
    if (IsLeftover(name)) {
      problem(false, path + " was left by a stopped run; tavenadm repair removes it");
      continue;
    }
    struct stat info;
    if (!IsProgramFile(name) || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (info.st_mode & (S_IWGRP | S_IWOTH))
      problem(false, path + " is writable by others, who could change what every workstation runs: "
                            "chmod go-w " + path);
    // The directory's owner is the measure, as nobody else is expected to put program files there.
    if (info.st_uid != folder.st_uid)
      problem(false, path + " belongs to user " + std::to_string(info.st_uid) +
                         ", not to the owner of the directory: was it replaced?");
  }
}

// The message store's text index (Find searches it): added to a store made before it and
// built, slice by slice, while the workstations go on writing. False with the failure told.
bool CompleteTextIndex(OwnRecordFile& store, const std::string& path, std::ostream& out, std::ostream& err) {
  bool present = false;
  uint64_t built = 0, total = 0;
  int16_t status = RecmanTextIndexState(store.position().bytes, present, built, total);
  if (status == B_OK && !present) {
    // This only adds the index; filling it is left to the loop below. `present` stays false on
    // purpose, so that the loop runs at least once.
    status = RecmanAddTextIndex(store.position().bytes, StoreKeyDefinitions().c_str());
    if (status == B_OK) out << "added a text index to " << path << ", so Find searches its messages\n";
  }
  if (status != B_OK) {
    err << "tavenadm: cannot add a text index to " << path << ": " << Describe(status) << "\n";
    return false;
  }
  // Kept from before the loop, which changes the numbers, so the last message can tell "built"
  // from "has already".
  const bool building = !present || built < total;
  // For an index just added, `built` and `total` are both still 0, and only the first slice makes
  // them known; `!present` lets that slice run.
  for (int waits = 0; !present || built < total;) {
    status = RecmanBuildTextIndex(store.position().bytes, built, total);
    // Up to 99 refusals in a row are retried, and the hundredth ends the command. Each slice that
    // succeeds sets the count back, so a long build is not ended by scattered waits.
    if (status == B_LOCKED && ++waits < 100) continue;  // the workstations' writes come first
    if (status != B_OK) {
      err << "tavenadm: cannot build the text index of " << path << ": " << Describe(status) << "\n";
      return false;
    }
    present = true;
    waits = 0;
  }
  out << (building ? "built the text index of " : "") << path << (building ? "" : " has its text index already") << "\n";
  return true;
}

// What check keeps of a message: everything but the text, which it only compares.
struct MessageSummary {
  MessageRecord head;  // the fixed part; text cleared
  size_t textHash;
  // Settled during the walk, the only place where the stored length is at hand.
  bool wellFormed;
};

}  // namespace

int AdminCheck(const std::string& directoryArgument, std::ostream& out, std::ostream& err) {
  std::string directory = WithSeparator(directoryArgument);
  int errors = 0, warnings = 0;
  std::vector<std::string> advice;  // nothing wrong, but worth doing
  // Printing and counting go together here, so the exit code agrees with the lines shown. Advice
  // does not pass through it and so leaves the exit code alone.
  auto problem = [&](bool isError, const std::string& text) {
    out << (isError ? "error: " : "warning: ") << text << "\n";
    (isError ? errors : warnings)++;
  };

  // Nothing is opened where opening may already write (SQLite rolls back a journal left).
  const std::string sharing = SharingProblem(directory);
  if (!sharing.empty()) {
    problem(true, sharing + "; not checked further");
    return kCheckErrors;
  }

  // Users.
  std::map<std::string, uint32_t> userIds;
  DependentPasswords dependent;
  {
    std::string path = DirectoryPath(directory);
    OwnRecordFile users;
    if (!OpenOrReport(users, path, err)) return kCheckErrors;
    KeyBuffer key;
    int16_t status = Walk<UserRecord>(
        users.position(), B_GET_FIRST, key, kDirectoryKeyRecordNumber, kDirectoryRecordSize,
        [&](UserRecord& u, uint16_t length) {
          std::string id = FieldText(u.userId);
          std::string where = "user " + std::to_string(u.recordNumber) + " (" + TerminalText(id) + ")";
          if (length != kDirectoryRecordSize)
            problem(true, where + " is " + std::to_string(length) + " bytes long, not 128");
          if (u.recordNumber == 0) problem(true, where + " has record number 0");
          if (id.empty()) problem(true, where + " has no user-id");
          if (FieldText(u.lastName).empty()) problem(false, where + " has no last name");
          const PasswordForm form = StoredPasswordForm(u.password);
          if (form == PasswordForm::OlderHash || form == PasswordForm::Complemented)
            problem(false, where + " has a password of an older form; it is renewed at the "
                               "user's next login");
          // Only the current form depends on the office value. The field is copied by its full
          // size, as it may contain zero bytes.
          if (form == PasswordForm::Current) dependent[id].assign(u.password, kPasswordFieldSize);
          userIds[id] = u.recordNumber;
          return true;
        });
    if (status != B_END_OF_FILE) {
      ReportReadFailure(path, status, err);
      return kCheckErrors;
    }
    if (userIds.count(kAdministratorId) == 0) problem(true, "there is no user ADMIN");
  }

  const OfficeValueReport value = InspectOfficeValue(directory);
  // The order of the cases below matters. A value this user cannot read may be sound, so nothing
  // is said about mending it. A lost value is a warning while no password depends on it and an
  // error once one does. An unconfirmed one gives an empty text here and is caught last.
  const std::string lost = ValueLoss(value, directory);
  if (value.state == OfficeValueState::Unreadable)
    problem(true, lost + " by this user: run tavenadm as the directory's owner");
  else if (!lost.empty() && dependent.empty())
    problem(false, lost + ", so new passwords cannot be stored; no stored password depends on it: "
                          "tavenadm repair makes it");
  else if (!lost.empty())
    problem(true, lost + ": " + DependentText(dependent) + ": " + RestoreAdvice(directoryArgument));
  else if (value.state == OfficeValueState::Unconfirmed)
    problem(false, directory + kOfficeFingerprintFile + " is missing or damaged, so check cannot tell "
                   "whether " + kOfficeValueFile + " is this directory's value: when the users with "
                   "passwords can log in, tavenadm repair " + directoryArgument + " records its fingerprint");
  CheckFiles(directory, problem);

  // Messages.
  std::map<uint32_t, MessageSummary> messages;
  {
    std::string path = StorePath(directory);
    OwnRecordFile store;
    if (!OpenOrReport(store, path, err)) return kCheckErrors;
    KeyBuffer key;
    int16_t status = Walk<MessageRecord>(
        store.position(), B_GET_FIRST, key, kStoreKeyNumber, kStoreBufferSize,
        [&](MessageRecord& r, uint16_t length) {
          MessageSummary s;
          // The length must be more than the fixed part, within the maximum, and exactly what the
          // text in the record calls for.
          s.wellFormed = length > kMessageFixedSize && length <= kMessageMaxSize &&
                         length == MessageStoredLength(r);
          s.textHash = std::hash<std::string>()(FieldText(r.text));
          s.head = r;
          std::memset(s.head.text, 0, sizeof s.head.text);
          messages[r.messageNumber] = s;
          return true;
        });
    if (status != B_END_OF_FILE) {
      ReportReadFailure(path, status, err);
      return kCheckErrors;
    }
    // An older store is not damaged, so this becomes advice and check can still end with 0.
    if (!HasListRowsKey(store.position()))
      advice.push_back(path + " was made before key 10: the program lists its messages by reading "
                       "their records, slower with many; tavenadm upgrade " + directoryArgument + " adds it");
    bool indexed = false;
    uint64_t built = 0, total = 0;
    status = RecmanTextIndexState(store.position().bytes, indexed, built, total);
    if (status != B_OK) {
      ReportReadFailure(path, status, err);
      return kCheckErrors;
    }
    if (!indexed || built < total)
      advice.push_back(path + (indexed ? "'s text index is not built yet" : " was made before its text index") +
                       ", so Find cannot search its messages; tavenadm upgrade " + directoryArgument +
                       (indexed ? " builds it" : " adds it"));
  }

  int pairs = 0, alone = 0, orphans = 0;
  // A second pass, because a message can name a partner with a higher number, which the walk would
  // not have reached yet.
  for (const auto& [number, s] : messages) {
    const MessageRecord& r = s.head;
    std::string where = "message " + std::to_string(number);
    if (!s.wellFormed) problem(true, where + ": stored length does not match its text");
    bool incoming = r.copyType == kCopyIncoming;
    bool outgoing = r.copyType == kCopyOutgoing;
    // The remaining tests depend on the direction of the copy, so they are skipped for this
    // message.
    if (!incoming && !outgoing) {
      problem(true, where + ": copy type is neither 'I' nor 'O'");
      continue;
    }
    // An outgoing copy is sent or read, an incoming one new or read; "new" on an outgoing copy is
    // an error.
    if ((outgoing && r.status != StatusSent && r.status != StatusRead) ||
        (incoming && r.status != StatusNew && r.status != StatusRead))
      problem(true, where + ": state " + std::to_string(r.status) + " does not fit a" +
                        (incoming ? "n incoming" : "n outgoing") + " copy");
    if (r.sentDate.day < 1 || r.sentDate.day > 31 || r.sentDate.month < 1 ||
        r.sentDate.month > 12 || r.sentTime.hour > 23 || r.sentTime.minute > 59 ||
        r.sentTime.second > 59)
      problem(true, where + ": date or time out of range");
    std::string owner = FieldText(r.ownerId);
    // Only a warning, counted for the hint at the end. The message goes on through the tests of
    // its pair, which do not need the user.
    if (userIds.count(owner) == 0) {
      problem(false, where + ": owner " + TerminalText(owner) + " is not in the directory");
      ++orphans;
    }

    // A stopped send can leave an outgoing copy without a partner, which is a warning. An incoming
    // copy is expected to name its outgoing one from the start, so a 0 there is an error.
    if (r.partnerNumber == 0) {
      if (outgoing)
        problem(false, where + ": outgoing copy was never linked (an interrupted send)");
      else
        problem(true, where + ": incoming copy names no outgoing copy");
      continue;
    }
    auto other = messages.find(r.partnerNumber);
    if (other == messages.end()) {
      ++alone;  // the other copy was deleted; this one stays on its own
      continue;
    }
    const MessageRecord& p = other->second.head;
    std::string link = where + " and its partner " + std::to_string(r.partnerNumber);
    if (p.copyType != (incoming ? kCopyOutgoing : kCopyIncoming)) {
      problem(true, link + " are not one incoming and one outgoing copy");
      continue;
    }
    // The link must lead back: if message 7 names 8 but 8 names 9, the two are not a pair.
    if (p.partnerNumber != number) {
      // An outgoing copy left at 0 by an interrupted send is reported on its own.
      if (!(incoming && p.partnerNumber == 0))
        problem(true, link + ": the partner names " + std::to_string(p.partnerNumber) +
                          ", not this message");
      continue;
    }
    if (!outgoing) continue;  // each pair once, from its outgoing side
    ++pairs;
    // The names lie crosswise. For a message from BAKER to MUELLER, the outgoing copy has owner
    // BAKER and partner MUELLER, the incoming one owner MUELLER and partner BAKER.
    if (FieldText(p.ownerId) != FieldText(r.partnerId) ||
        FieldText(p.partnerId) != FieldText(r.ownerId))
      problem(true, link + ": owners and partners do not match");
    if (std::memcmp(&p.sentDate, &r.sentDate, sizeof r.sentDate) != 0 ||
        std::memcmp(&p.sentTime, &r.sentTime, sizeof r.sentTime) != 0 ||
        FieldText(p.subject) != FieldText(r.subject) ||
        other->second.textHash != s.textHash)
      problem(true, link + ": date, time, subject or text differ");
    // Opening marks the incoming copy first, as WritePair does. An interruption can therefore
    // leave only the incoming copy read, which is the warning below; the reverse is an error.
    if (r.status == StatusRead && p.status != StatusRead)
      problem(true, link + ": the outgoing copy is read but the incoming one is not");
    if (p.status == StatusRead && r.status != StatusRead)
      problem(false, link + ": the incoming copy is read but the outgoing one is not");
  }

  out << userIds.size() << " users, " << messages.size() << " messages, " << pairs
      << " linked pairs, " << alone << " copies whose partner was deleted; " << errors
      << " errors, " << warnings << " warnings\n";
  if (orphans > 0)
    out << "mend: tavenadm repair " << directoryArgument << " removes the " << orphans
        << " messages whose owner is not in the directory\n";
  for (const std::string& line : advice) out << "advice: " << line << "\n";
  // A single error outweighs any number of warnings; only a run with neither ends clean.
  return errors > 0 ? kCheckErrors : warnings > 0 ? kCheckWarnings : kCheckClean;
}

int AdminUpgrade(const std::string& directoryArgument, std::ostream& out, std::ostream& err) {
  const std::string directory = WithSeparator(directoryArgument);
  const std::string sharing = SharingProblem(directory);
  if (!sharing.empty()) {
    err << "tavenadm: " << sharing << "; nothing was changed\n";
    return kAdminFailed;
  }
  const std::string path = StorePath(directory);
  std::string error;
  const int16_t status = RecmanAddKey(path.c_str(), StoreKeyDefinitions().c_str(), kStoreKeyRows, &error);
  // The key being there already is no failure: the command goes on to the text index, so it can be
  // run again after a stop between the two.
  if (status == B_FILE_EXISTS) {
    out << path << " has key 10 already\n";
  } else if (status != B_OK) {
    err << "tavenadm: cannot add key 10 to " << path << ": " << Describe(status) << (error.empty() ? "" : ": " + error)
        << "; nothing was changed\n";
    return kAdminFailed;
  } else {
    out << "added key 10 to " << path << ": workstations list from it once they start again\n";
  }
  // The text index comes in short steps, so the office may go on working meanwhile.
  OwnRecordFile store;
  if (!OpenOrReport(store, path, err)) return kAdminFailed;
  return CompleteTextIndex(store, path, out, err) ? kAdminOk : kAdminFailed;
}

int AdminRepair(const std::string& directoryArgument, bool newOfficeValue, std::ostream& out,
                std::ostream& err) {
  const std::string directory = WithSeparator(directoryArgument);
  const std::string sharing = SharingProblem(directory);
  if (!sharing.empty()) {
    err << "tavenadm: " << sharing << "; nothing was changed\n";
    return kAdminFailed;
  }
  // Both files are opened before anything is changed, so a file that does not open ends the run
  // with nothing removed.
  OwnRecordFile users;
  if (!OpenOrReport(users, DirectoryPath(directory), err)) return kAdminFailed;
  OwnRecordFile store;
  if (!OpenOrReport(store, StorePath(directory), err)) return kAdminFailed;

  // The owners first, then each of their messages is removed on a fresh look at the
  // directory: a user added meanwhile keeps what was sent to him.
  std::map<std::string, std::vector<uint32_t>> byOwner;
  KeyBuffer key;
  int16_t status = Walk<MessageRecord>(store.position(), B_GET_FIRST, key, kStoreKeyNumber,
                                       kStoreBufferSize, [&](MessageRecord& r, uint16_t) {
                                         // The numbers are only collected here and the deletions
                                         // wait until the walk has ended, so that they do not
                                         // disturb its position in the store.
                                         byOwner[FieldText(r.ownerId)].push_back(r.messageNumber);
                                         return true;
                                       });
  if (status != B_END_OF_FILE) {
    ReportReadFailure(StorePath(directory), status, err);
    return kAdminFailed;
  }
  int removed = 0;
  for (const auto& [owner, numbers] : byOwner) {
    KeyBuffer userKey;
    userKey.SetText(owner.c_str());
    UserRecord user;
    uint16_t length = kDirectoryRecordSize;
    status = RecordCall(B_GET_EQUAL, users.position(), &user, length, userKey, kDirectoryKeyUserId);
    if (status == B_OK) continue;
    // Only a clear "not found" may lead to deletion. Any other failure to read the directory stops
    // the run, or messages of existing users would be removed.
    if (status != B_KEY_NOT_FOUND) {
      ReportReadFailure(DirectoryPath(directory), status, err);
      return kAdminFailed;
    }
    for (uint32_t number : numbers) {
      MessageRecord record;
      // Read again right before the deletion, which also makes it the current record that B_DELETE
      // removes.
      status = ReadMessage(store.position(), number, record);
      if (status == B_KEY_NOT_FOUND) continue;  // deleted meanwhile
      if (status == B_OK) {
        KeyBuffer numberKey;
        uint16_t stored = MessageStoredLength(record);
        status = RecordCall(B_DELETE, store.position(), &record, stored, numberKey, kStoreKeyNumber);
      }
      if (status != B_OK) {
        err << "tavenadm: cannot remove message " << number << ": " << Describe(status) << "\n";
        return kAdminFailed;
      }
      out << "removed message " << number << " of " << TerminalText(owner)
          << ", who is not in the directory\n";
      ++removed;
    }
  }

  // The office value is made anew only where no stored password would be lost with the
  // old one, or when asked; a value it cannot confirm gets its fingerprint recorded.
  const OfficeValueReport value = InspectOfficeValue(directory);
  const std::string lost = ValueLoss(value, directory);
  bool valueMended = true;
  // Tested before the general case, since ValueLoss gives a text for this state too, and a new
  // value would then replace one that may be sound.
  if (value.state == OfficeValueState::Unreadable) {
    // Perhaps only not for this user: nothing is made in its place.
    out << "not mended: " << lost << " by this user: run tavenadm as the directory's owner\n";
    valueMended = false;
  } else if (!lost.empty()) {
    // Collected afresh at this point. The fields are kept as read, so that ClearDependentPasswords
    // can leave alone a password set in the meantime.
    DependentPasswords dependent;
    key = KeyBuffer();
    status = Walk<UserRecord>(users.position(), B_GET_FIRST, key, kDirectoryKeyRecordNumber,
                              kDirectoryRecordSize, [&](UserRecord& u, uint16_t) {
                                if (StoredPasswordForm(u.password) == PasswordForm::Current)
                                  dependent[FieldText(u.userId)].assign(u.password, kPasswordFieldSize);
                                return true;
                              });
    if (status != B_END_OF_FILE) {
      ReportReadFailure(DirectoryPath(directory), status, err);
      return kAdminFailed;
    }
    if (dependent.empty() || newOfficeValue) {
      OfficeValue made;
      // The new value comes before the clearing, so a user whose password has just been cleared
      // finds a value to store the next one with.
      if (!ReplaceOfficeValue(directory, made)) {
        err << "tavenadm: cannot write " << directory << kOfficeValueFile << ": " << std::strerror(errno) << "\n";
        return kAdminFailed;
      }
      out << "made a new " << directory << kOfficeValueFile << " (" << lost << ")\n";
      if (!ClearDependentPasswords(users.position(), dependent, out, err)) return kAdminFailed;
    } else {
      out << "not made anew: " << lost << ": " << DependentText(dependent) << ": "
          << RestoreAdvice(directoryArgument) << "\n";
      // The work above stays done, but the command ends with a failure so that a script notices
      // the open question.
      valueMended = false;
    }
  } else if (value.state == OfficeValueState::Unconfirmed) {
    if (!RecordOfficeFingerprint(directory, value.value)) {
      err << "tavenadm: cannot write " << directory << kOfficeFingerprintFile << ": " << std::strerror(errno) << "\n";
      return kAdminFailed;
    }
    out << "recorded the fingerprint of " << directory << kOfficeValueFile << " in " << kOfficeFingerprintFile << "\n";
  } else if (newOfficeValue) {
    out << directory << kOfficeValueFile << " is this directory's value: --new-office-value changed nothing\n";
  }
  for (const std::string& name : NamesIn(directory)) {
    if (!IsLeftover(name)) continue;
    std::error_code ec;
    fs::remove_all(directory + name, ec);
    out << "removed " << directory << name << ", left by a stopped run\n";
  }
  out << removed << " messages removed\n";
  return valueMended ? kAdminOk : kAdminFailed;
}

namespace {

// Takes `option VALUE` out of the arguments of init and demo; false when it lacks its value.
bool TakeInitOption(std::vector<std::string>& arguments, const char* option, std::string& code) {
  // For other commands the list stays untouched and the answer is true, which here means "no
  // mistake" and not "found".
  if (arguments.empty() || (arguments[0] != "init" && arguments[0] != "demo")) return true;
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] != option) continue;
    if (i + 1 >= arguments.size()) return false;
    code = arguments[i + 1];
    // Option and value go together, so the other arguments close up: init DIR --language DEU GROUP
    // becomes init DIR GROUP.
    arguments.erase(arguments.begin() + long(i), arguments.begin() + long(i) + 2);
    return true;
  }
  return true;
}

// Takes `flag` out of the arguments when `command` is theirs; true when it was there.
bool TakeFlag(std::vector<std::string>& arguments, const char* command, const char* flag) {
  // The flag counts only behind its own command. Left in place behind another one, it is treated
  // as an ordinary argument.
  if (arguments.empty() || arguments[0] != command) return false;
  const auto found = std::find(arguments.begin() + 1, arguments.end(), flag);
  if (found == arguments.end()) return false;
  arguments.erase(found);
  return true;
}

// init or demo, then the passwords read for its users beforehand, so that input that
// cannot be stored prepares nothing.
int PrepareWithPasswords(const std::vector<std::string>& arguments, std::istream& in,
                         std::ostream& out, std::ostream& err) {
  // This order is the order of the input lines: the administrator, then the demo users as listed
  // in kDemoUsers. Changing it would give scripts' passwords to the wrong users.
  std::vector<std::string> userIds = {kAdministratorId};
  if (arguments[0] == "demo")
    for (const DemoUser& u : kDemoUsers) userIds.push_back(u.userId);
  std::vector<std::string> passwords(userIds.size());
  // All passwords are read before anything is made. An empty line is allowed and leaves that user
  // without one.
  for (size_t i = 0; i < userIds.size(); ++i)
    if (!ReadNewPassword(in, userIds[i], true, passwords[i], err)) return kAdminFailed;
  // The caller has already taken --passwords out, so this inner call prepares the directory and
  // does not come back here.
  int result = RunTavenadm(arguments, in, out, err);
  const std::string directory = WithSeparator(arguments[1]);
  // Stops at the first password that cannot be stored. The directory stays prepared, but the
  // result tells of the failure.
  for (size_t i = 0; i < userIds.size() && result == kAdminOk; ++i)
    if (!passwords[i].empty() && !SetUserPassword(directory, userIds[i], &passwords[i], out, err))
      result = kAdminFailed;
  for (std::string& password : passwords) std::fill(password.begin(), password.end(), '\0');
  return result;
}

}  // namespace

// Passes std::cin itself, by whose address ReadNewPassword recognises the terminal.
int RunTavenadm(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  return RunTavenadm(arguments, std::cin, out, err);
}

int RunTavenadm(const std::vector<std::string>& given, std::istream& in, std::ostream& out,
                std::ostream& err) {
  // A copy, because the functions that take out options erase from it.
  std::vector<std::string> arguments = given;
  std::string language;
  if (!TakeInitOption(arguments, "--language", language)) {
    err << "tavenadm: --language needs a language code such as ENG or DEU\n" << kUsage;
    return kAdminUsage;
  }
  if (!language.empty()) {
    // The language is checked first, so that a wrong code prepares nothing.
    if (arguments.size() >= 2 && !OfficeLanguageAvailable(arguments[1], language, err)) return kAdminUsage;
    // The option has been taken out, so the inner call finds no language and does the actual work.
    // The language is set only after that has succeeded.
    const int prepared = RunTavenadm(arguments, in, out, err);
    if (prepared != kAdminOk) return prepared;
    return SetOfficeLanguage(arguments[1], language, out, err) == 0 ? kAdminOk : kAdminFailed;
  }
  // Help that was asked for goes to `out` with success; a call without arguments gets the same
  // text on `err` and counts as a usage error.
  if (arguments.empty() || arguments[0] == "-h" || arguments[0] == "--help" ||
      arguments[0] == "help") {
    (arguments.empty() ? err : out) << kUsage;
    return arguments.empty() ? kAdminUsage : kAdminOk;
  }
  // Handled before --server is looked for, which therefore stays in the arguments for the inner
  // call.
  if ((TakeFlag(arguments, "init", "--passwords") || TakeFlag(arguments, "demo", "--passwords"))) {
    if (arguments.size() < 2 || arguments[1].empty()) {
      err << "tavenadm: " << arguments[0] << ": wrong arguments\n" << kUsage;
      return kAdminUsage;
    }
    return PrepareWithPasswords(arguments, in, out, err);
  }
  std::string server;
  // Without the option and its value, a third argument can only be a GROUP, which has no meaning
  // for tables on a server.
  if (!TakeInitOption(arguments, "--server", server) || (!server.empty() && arguments.size() > 2)) {
    err << "tavenadm: --server needs a connection string, and takes no GROUP\n" << kUsage;
    return kAdminUsage;
  }
  // Taken out before the arguments are counted, so the limits below apply to what stands without
  // its options.
  const bool setPassword = TakeFlag(arguments, "password", "--set");
  const bool newOfficeValue = TakeFlag(arguments, "repair", "--new-office-value");
  // A reference into `arguments`, so nothing may be erased from the list below this line.
  const std::string& command = arguments[0];
  if (command == "--version" && arguments.size() == 1) {
    out << "tavenadm (TavenNote) " << TAVENNOTE_VERSION << "\n";
    return kAdminOk;
  }
  // Only the well-formed call is served here. Any other form of desktop passes on to the general
  // test below, which finds it too long or without a directory and refuses it.
  if (command == "desktop" && arguments.size() >= 2 && arguments.size() <= 3 &&
      !arguments[1].empty() && (arguments.size() == 2 || arguments[2] == "--autostart"))
    return AdminDesktop(arguments[1], arguments.size() == 3, DesktopPlacesFromEnvironment(), out, err);
  const bool takesThird = command == "messages" || command == "init" || command == "demo";
  // The counts include the command itself: 3 leaves room for a GROUP or USER after the directory.
  size_t maxArguments = takesThird ? 3 : 2;
  bool known = command == "init" || command == "demo" || command == "users" ||
               command == "messages" || command == "check" || command == "repair" ||
               command == "desktop" || command == "password" || command == "backup" ||
               command == "restore" || command == "upgrade";
  if (command == "password" && (arguments.size() != 3 || arguments[1].empty())) {
    err << "tavenadm: password: wrong arguments\n" << kUsage;
    return kAdminUsage;
  }
  if (command == "password") return AdminPassword(arguments[1], arguments[2], setPassword, in, out, err);
  if (command == "backup" || command == "restore") {
    if (arguments.size() != 3 || arguments[1].empty() || arguments[2].empty()) {
      err << "tavenadm: " << command << ": wrong arguments\n" << kUsage;
      return kAdminUsage;
    }
    // Both take the source first: backup DIR DEST, restore BACKUP DIR.
    return command == "backup" ? AdminBackup(arguments[1], arguments[2], out, err)
                               : AdminRestore(arguments[1], arguments[2], out, err);
  }
  if (!known) {
    err << "tavenadm: unknown command \"" << command << "\"\n" << kUsage;
    return kAdminUsage;
  }
  if (arguments.size() < 2 || arguments[1].empty() || arguments.size() > maxArguments) {
    err << "tavenadm: " << command << ": wrong arguments\n" << kUsage;
    return kAdminUsage;
  }
  const std::string& directory = arguments[1];
  const std::string third = arguments.size() == 3 ? arguments[2] : "";
  if (command == "init") return AdminInit(directory, out, err, third, server);
  if (command == "demo") return AdminDemo(directory, out, err, third, server);
  if (command == "repair") return AdminRepair(directory, newOfficeValue, out, err);
  if (command == "upgrade") return AdminUpgrade(directory, out, err);
  if (command == "users") return AdminUsers(directory, out, err);
  if (command == "messages")
    return AdminMessages(directory, third, out, err);
  // Every other known command has returned above, so only check is left. A new command must be
  // added to `known` and also get its own line before this one, or it would run check.
  return AdminCheck(directory, out, err);
}
