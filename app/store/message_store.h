// The logged-in user's messages in STATUS.DBD, as the list shows them: the one place in the
// program that reads and writes messages, with the file's long-lived position block. One
// walk of the owner's entries in key 10 (the index alone, no record) fills the rows; a poll
// walks again only when someone has committed to the file since (its change stamp), and
// then in slices between the window's messages. The list, the title's count and the
// notification come from memory; the rows on screen read their records in one walk of
// key 9 and keep what they show.
// Sending, marking read and deleting a user's messages are each one transaction of the
// record manager: all of it is stored, or nothing.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "message_pair.h"
#include "message_record.h"
#include "record_store.h"

// What the list keeps of one copy, 12 bytes: a million rows must fit in the program's
// memory. The partner's id is kept once by the store (`PartnerId`); the date, the time and
// the subject a row paints come with its record (`Details`), read for the rows on screen.
struct MessageRow {
  uint32_t number = 0;
  uint32_t sentAt = 0;   // PackSentAt: the seek into key 9 for the rows on screen
  uint16_t partner = 0;  // in the store's partner ids; kNoPartner past 65,535 of them
  char copyType = 0;     // kCopyIncoming or kCopyOutgoing
  uint8_t status = 0;    // MessageStatus

  bool IsNewIncoming() const { return copyType == kCopyIncoming && status == StatusNew; }
};

inline constexpr uint16_t kNoPartner = 0xFFFF;
inline constexpr uint32_t kSentAtUnknown = 0xFFFFFFFF;

// Date and time as one number in the order of time, exact for every second of the years
// 1970 to 2102 with no hundredths; anything else is kSentAtUnknown.
uint32_t PackSentAt(const RecordDate& date, const RecordTime& time);
bool UnpackSentAt(uint32_t sentAt, RecordDate& date, RecordTime& time);

// What a painted row shows beyond its MessageRow, as its record holds it: never changed by
// anyone once stored, so kept while the row is on screen.
struct RowDetails {
  RecordDate sentDate{};
  RecordTime sentTime{};
  char partnerId[9] = "";
  char subject[64] = "";
  bool found = true;  // false: the record is gone (deleted elsewhere)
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
  MessageStore();
  MessageStore(const MessageStore&) = delete;
  MessageStore& operator=(const MessageStore&) = delete;
  ~MessageStore();

  // The file and the owner whose rows are kept; what was open is closed.
  void Attach(const std::string& path, const char* ownerId);
  const char* owner() const { return owner_; }

  // Opens the file unless it is open; a failed open leaves it closed for the next try.
  int16_t Open();
  bool IsOpen() const { return open_; }
  // The open file's position block, for the calls of its text index (message_find.*),
  // which leave the position as it was.
  PositionBlock& FilePosition() { return position_; }
  // Closes the file and forgets the rows and the names.
  void Close();

  // Brings the rows up to date with one walk of the owner's entries in the list's order
  // (key 10, or the records of key 9 in a file without it; newest first), unless nothing
  // was committed to the file since the last walk. A walk under way in slices is dropped
  // for a fresh one, and rows painted without a record are read again when painted next.
  // `changed`, when given, receives the numbers of rows that came, went or changed status.
  // A damaged entry (30) is passed over and answered once the walk has ended; after any
  // other failure the rows read before it stay, with the status.
  StoreResult Fill(std::vector<uint32_t>* changed = nullptr);
  // Fill in slices: walks until `until` (at least one batch of entries), then keeps its
  // place for the next call; `done` once the rows are up to date (at once when nothing was
  // committed), and only then are the new rows swapped in and `changed` given. The store's
  // own writes in between drop the walk, and the next slice starts it again.
  StoreResult FillSlice(std::chrono::steady_clock::time_point until, bool& done,
                        std::vector<uint32_t>* changed = nullptr);
  bool Walking() const { return walk_ != nullptr; }
  // The next Fill walks, whatever the stamp says.
  void Invalidate() { walked_ = false; }
  // Whether the open file has key 10 (known after the first walk).
  bool WalksKeyOnly() const { return rowKey_ == 1; }

  const std::vector<MessageRow>& rows() const { return rows_; }
  const MessageRow* Row(uint32_t number) const;
  const char* PartnerId(const MessageRow& row) const {
    return row.partner == kNoPartner ? "" : partnerIds_[row.partner].data();
  }
  // Reads what the rows `numbers` show that is not kept yet: one walk of key 9 from the
  // first of them when they lie close together in the list's order, else one read each by
  // number. Rows whose record is gone, or damaged, get none (damage answers 30, once: the
  // row is then known to have none).
  StoreResult ReadDetails(const std::vector<uint32_t>& numbers);
  // One row's, read now unless kept; null when its record is gone (or a read failed, which
  // `failure` gets).
  const RowDetails* Details(uint32_t number, StoreResult* failure = nullptr);
  const RowDetails* KeptDetails(uint32_t number) const;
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
  const std::unordered_map<std::string, std::string>& Names() const { return names_; }
  void SetNames(std::unordered_map<std::string, std::string> names, uint64_t directoryStamp);
  bool NamesKnown() const { return namesKnown_; }
  uint64_t namesStamp() const { return namesStamp_; }
  void ForgetNames() { namesKnown_ = false; }

 private:
  int16_t Stamp(uint64_t& stamp);
  struct Walk;
  int16_t WalkSome(Walk& walk, std::chrono::steady_clock::time_point until, bool& finished);
  void SwapIn(Walk& walk, std::vector<uint32_t>* changed);
  int16_t Transaction(uint16_t operation);
  void IndexRows();
  void EraseRow(size_t at);
  size_t PlaceOf(uint32_t number) const;  // rows_.size() when none
  void Keep(const MessageRecord& record);
  int16_t ReadDetailsWalking(const std::vector<size_t>& places);
  int16_t ReadDetailsByNumber(uint32_t number);
  // Writes of this store: a walk under way may have read what they change.
  void Wrote();

  std::string path_;
  char owner_[9] = "";
  PositionBlock position_;
  bool open_ = false;
  int rowKey_ = -1;  // key 10 in the file: 1 yes, 0 no, -1 not known yet

  std::vector<MessageRow> rows_;
  std::vector<std::array<char, 9>> partnerIds_;  // each partner once
  // Places in rows_ in the order of their numbers: 4 bytes a row where a hash map takes 40.
  std::vector<uint32_t> byNumber_;
  std::unique_ptr<Walk> walk_;  // a walk under way in slices
  bool walked_ = false;
  uint64_t stamp_ = 0;  // the file's change stamp before the last walk
  std::unordered_map<uint32_t, RowDetails> details_;  // of the rows painted lately

  std::unordered_map<std::string, std::string> names_;
  bool namesKnown_ = false;
  uint64_t namesStamp_ = 0;
};
