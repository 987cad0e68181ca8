// The logged-in user's messages in STATUS.DBD, as the list shows them: the one place in the
// program that reads and writes messages, with the file's long-lived position block. One
// walk of the owner's records fills the rows; a poll walks again only when someone has
// committed to the file since (its change stamp), so the list, the title's count, the
// notification and the rows on screen are painted from memory, never a record a row.
// Sending, marking read and deleting a user's messages are each one transaction of the
// record manager: all of it is stored, or nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "message_pair.h"
#include "message_record.h"
#include "record_store.h"

// What the list shows of one copy, 28 bytes: a million rows must fit in the program's
// memory. The partner's id and the subject are kept once by the store (`PartnerId`,
// `Subject`).
struct MessageRow {
  uint32_t number = 0;
  uint32_t partnerNumber = 0;
  RecordDate sentDate{};
  RecordTime sentTime{};
  uint32_t subjectAt = 0;  // in the store's subjects
  uint32_t partner = 0;    // in the store's partner ids
  char copyType = 0;       // kCopyIncoming or kCopyOutgoing
  uint8_t status = 0;      // MessageStatus

  bool IsNewIncoming() const { return copyType == kCopyIncoming && status == StatusNew; }
};

// Which step failed, so that the caller shows the right text with the status.
enum class StoreStep : uint8_t { Open, Read, Write, Delete };

struct StoreResult {
  int16_t status = B_OK;
  StoreStep step = StoreStep::Read;
  bool ok() const { return status == B_OK; }
};

class MessageStore {
 public:
  MessageStore() = default;
  MessageStore(const MessageStore&) = delete;
  MessageStore& operator=(const MessageStore&) = delete;
  ~MessageStore() { Close(); }

  // The file and the owner whose rows are kept; what was open is closed.
  void Attach(const std::string& path, const char* ownerId);
  const char* owner() const { return owner_; }

  // Opens the file unless it is open; a failed open leaves it closed for the next try.
  int16_t Open();
  bool IsOpen() const { return open_; }
  // Closes the file and forgets the rows and the names.
  void Close();

  // Brings the rows up to date with one walk of the owner's records in the list's order
  // (key 9, newest first), unless nothing was committed to the file since the last walk.
  // `changed`, when given, receives the numbers of rows that came, went or changed status.
  // A damaged record (30) is passed over and answered once the walk has ended; after any
  // other failure the rows read before it stay, with the status.
  StoreResult Fill(std::vector<uint32_t>* changed = nullptr);
  // The next Fill walks, whatever the stamp says.
  void Invalidate() { walked_ = false; }

  const std::vector<MessageRow>& rows() const { return rows_; }
  const MessageRow* Row(uint32_t number) const;
  const char* PartnerId(const MessageRow& row) const { return partnerIds_[row.partner].data(); }
  const char* Subject(const MessageRow& row) const { return subjects_.data() + row.subjectAt; }
  // Incoming copies not yet read, and the newest of them (null when none).
  uint32_t NewCount() const;
  const MessageRow* NewestNew() const;

  // The whole record of one of the owner's copies; 4 when it is gone or another owner's.
  StoreResult Read(uint32_t number, MessageRecord& record);
  // Viewing: reads the copy and, for an incoming one, marks it and the sender's copy read
  // in one transaction. `markFailure` gets a failed marking (then nothing was marked); the
  // record is still handed out. The row follows what is stored.
  StoreResult View(uint32_t number, MessageRecord& record, StoreResult& markFailure);
  // Deletes one of the owner's copies; 4 when it is gone already.
  StoreResult Delete(uint32_t number);
  // One pair for each recipient, all in one transaction: on a failure nothing is stored.
  StoreResult Send(const std::vector<std::string>& recipients, const MessageRecord& content);
  // Every record `userId` owns, in one transaction (deleting a user).
  StoreResult DeleteMessagesOf(const char* userId);

  // Partners' display names, kept while the directory's stamp stays.
  const std::string* Name(const char* userId) const;
  void SetNames(std::unordered_map<std::string, std::string> names, uint64_t directoryStamp);
  bool NamesKnown() const { return namesKnown_; }
  uint64_t namesStamp() const { return namesStamp_; }
  void ForgetNames() { namesKnown_ = false; }

 private:
  int16_t Stamp(uint64_t& stamp);
  struct Rows;
  int16_t Walk(Rows& rows);
  int16_t Transaction(uint16_t operation);
  void IndexRows();
  void EraseRow(size_t at);

  std::string path_;
  char owner_[9] = "";
  PositionBlock position_;
  bool open_ = false;

  std::vector<MessageRow> rows_;
  std::vector<char> subjects_;                   // each NUL-terminated
  std::vector<std::array<char, 9>> partnerIds_;  // each partner once
  // (number, place in rows_), by number: 8 bytes a row where a hash map takes 40.
  std::vector<std::pair<uint32_t, uint32_t>> index_;
  bool walked_ = false;
  uint64_t stamp_ = 0;  // the file's change stamp before the last walk

  std::unordered_map<std::string, std::string> names_;
  bool namesKnown_ = false;
  uint64_t namesStamp_ = 0;
};
