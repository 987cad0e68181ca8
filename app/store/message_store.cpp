#include "message_store.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>

#include "record_fields.h"

namespace {

using Clock = std::chrono::steady_clock;

// User-id, its NUL, then 0xFF: before every entry of this owner in the descending order of
// keys 9 and 10.
KeyBuffer OwnerSearchValue(const char* owner) {
  KeyBuffer key;
  std::memset(key.bytes, 0xFF, 100);
  std::memcpy(key.bytes, owner, std::strlen(owner) + 1);
  return key;
}

bool Gone(int16_t status) { return status == B_KEY_NOT_FOUND || status == B_END_OF_FILE; }

#pragma pack(push, 1)
// Key 10's value as a key-only read hands it back: its segments side by side.
struct RowKey {
  char ownerId[9];
  RecordDate sentDate;
  RecordTime sentTime;
  uint32_t messageNumber;
  char copyType;
  uint8_t status;
  char partnerId[9];
};
static_assert(sizeof(RowKey) == 32);

// Key 9's: the owner, then the parts that order the list.
struct ListKey {
  char ownerId[9];
  RecordDate sentDate;
  RecordTime sentTime;
  uint32_t messageNumber;
};
#pragma pack(pop)

template <class T>
T KeyValue(const KeyBuffer& key) {
  T value;
  std::memcpy(&value, key.bytes, sizeof value);
  value.ownerId[8] = '\0';
  return value;
}

// Entries walked between looks at the clock.
constexpr int kRowsBetweenLooks = 64;
// Rows from which freed memory is handed back to the system after a walk.
constexpr size_t kRowsWorthTrimming = 100000;
// Details kept before the ones off screen are let go.
constexpr size_t kDetailsKept = 1024;

}  // namespace

uint32_t PackSentAt(const RecordDate& date, const RecordTime& time) {
  if (date.year < 1970 || date.year > 2102 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31 ||
      time.hour > 23 || time.minute > 59 || time.second > 59 || time.hundredths != 0)
    return kSentAtUnknown;
  uint64_t at = (date.year - 1970u) * 12u + (date.month - 1u);
  at = ((at * 31u + (date.day - 1u)) * 24u + time.hour) * 60u + time.minute;
  return static_cast<uint32_t>(at * 60u + time.second);
}

bool UnpackSentAt(uint32_t sentAt, RecordDate& date, RecordTime& time) {
  if (sentAt == kSentAtUnknown) return false;
  time.hundredths = 0;
  time.second = static_cast<uint8_t>(sentAt % 60);
  sentAt /= 60;
  time.minute = static_cast<uint8_t>(sentAt % 60);
  sentAt /= 60;
  time.hour = static_cast<uint8_t>(sentAt % 24);
  sentAt /= 24;
  date.day = static_cast<uint8_t>(sentAt % 31 + 1);
  sentAt /= 31;
  date.month = static_cast<uint8_t>(sentAt % 12 + 1);
  date.year = static_cast<uint16_t>(sentAt / 12 + 1970);
  return true;
}

// A walk of the owner's entries, in one go or in slices: the rows read so far and where
// it stands.
struct MessageStore::Walk {
  std::vector<MessageRow> rows;
  std::vector<std::array<char, 9>> partnerIds;
  std::unordered_map<uint64_t, uint16_t> partners;  // id -> place in partnerIds
  uint64_t lastPacked = 0;
  uint16_t lastPartner = 0;
  uint64_t stamp = 0;
  bool stamped = false;
  bool started = false;
  KeyBuffer last;  // the last entry's key value, to find the place again
  uint32_t lastNumber = 0;
  int16_t damage = B_OK;
  int slices = 0;
  bool finished = false;  // every entry walked; the rows not swapped in yet
  int16_t status = B_OK;  // of the walk, once finished

  void Add(uint32_t number, const RecordDate& date, const RecordTime& time, char copyType, uint8_t status,
           const char* partnerId) {
    MessageRow row;
    row.number = number;
    row.sentAt = PackSentAt(date, time);
    row.partner = Partner(partnerId);
    row.copyType = copyType;
    row.status = status;
    rows.push_back(row);
  }

  // The id's 8 characters as one number (zero after its NUL): a million look-ups without
  // a string made for each.
  uint16_t Partner(const char* id) {
    uint64_t packed = 0;
    for (size_t i = 0; i < 8 && id[i]; ++i) packed |= static_cast<uint64_t>(static_cast<uint8_t>(id[i])) << (8 * i);
    if (packed == lastPacked && !partnerIds.empty()) return lastPartner;
    const auto [it, added] = partners.try_emplace(packed, static_cast<uint16_t>(partnerIds.size()));
    if (added) {
      if (partnerIds.size() >= kNoPartner) {
        partners.erase(it);
        return kNoPartner;
      }
      partnerIds.emplace_back();
      std::memcpy(partnerIds.back().data(), &packed, 8);
      partnerIds.back()[8] = '\0';
    }
    lastPacked = packed;
    lastPartner = it->second;
    return it->second;
  }
};

MessageStore::MessageStore() = default;
MessageStore::~MessageStore() { Close(); }

void MessageStore::Wrote() { walk_.reset(); }

void MessageStore::Attach(const std::string& path, const char* ownerId) {
  Close();
  path_ = path;
  SetFieldText(owner_, ownerId ? ownerId : "");
}

int16_t MessageStore::Open() { return OpenUnlessOpen(position_, open_, path_); }

void MessageStore::Close() {
  CloseIfOpen(position_, open_);
  rowKey_ = -1;
  rows_ = {};
  partnerIds_ = {};
  byNumber_ = {};
  walk_.reset();
  walked_ = false;
  details_ = {};
  names_.clear();
  namesKnown_ = false;
}

int16_t MessageStore::Stamp(uint64_t& stamp) {
  KeyBuffer key;
  uint16_t length = sizeof stamp;
  return RecordCall(B_CHANGE_STAMP, position_, &stamp, length, key, 0);
}

// Key 10 alone where the file has it (no record read: SQLite answers from the index); else
// the records of key 9, their fixed part only. A slice ends at a look at the clock past
// `until`, with the last entry's key kept: other reads move the position block in between,
// so the next slice seeks that entry again and goes on after it.
int16_t MessageStore::WalkSome(Walk& walk, Clock::time_point until, bool& finished) {
  finished = false;
  MessageRecord record;
  KeyBuffer key;
  const auto get = [&](uint16_t operation) {
    uint16_t length = kStoreFixedLength;
    if (rowKey_ != 0) {
      const int16_t status = RecordCall(operation + B_GET_KEY, position_, nullptr, length, key, kStoreKeyRows);
      if (status != B_INVALID_KEY_NUMBER || rowKey_ == 1) return status;
      rowKey_ = 0;  // a file made before key 10: its records then
    }
    return RecordCall(operation, position_, &record, length, key, kStoreKeyList);
  };
  int16_t status;
  if (!walk.started) {
    walk.started = true;
    key = OwnerSearchValue(owner_);
    status = get(B_GET_GE);  // a key number refused leaves the search value as it was
  } else {
    key = walk.last;
    status = get(B_GET_GE);
    const uint32_t number = rowKey_ == 1 ? KeyValue<RowKey>(key).messageNumber : KeyValue<ListKey>(key).messageNumber;
    if (ReadSucceeded(status) && number == walk.lastNumber && std::strncmp(key.bytes, owner_, sizeof owner_) == 0)
      status = get(B_GET_NEXT);
  }
  if (rowKey_ == -1 && status != B_INVALID_KEY_NUMBER) rowKey_ = 1;
  for (int walked = 1;; ++walked) {
    // A damaged entry is passed over, since the record manager goes on after it.
    if (status == B_NOT_A_RECORD_FILE) {
      walk.damage = status;
    } else if (ReadSucceeded(status) && std::strncmp(key.bytes, owner_, sizeof owner_) == 0) {
      if (rowKey_ == 1) {
        const RowKey row = KeyValue<RowKey>(key);
        char partner[9];
        std::memcpy(partner, row.partnerId, sizeof partner);
        partner[8] = '\0';
        walk.Add(row.messageNumber, row.sentDate, row.sentTime, row.copyType, row.status, partner);
        walk.lastNumber = row.messageNumber;
      } else {
        TerminateMessageFields(record);
        walk.Add(record.messageNumber, record.sentDate, record.sentTime, record.copyType, record.status,
                 record.partnerId);
        walk.lastNumber = record.messageNumber;
      }
      if (walked % kRowsBetweenLooks == 0 && Clock::now() >= until) {
        walk.last = key;
        return B_OK;
      }
    } else {
      break;
    }
    status = get(B_GET_NEXT);
  }
  finished = true;
  if (walk.damage != B_OK) return walk.damage;
  return ReadSucceeded(status) || Gone(status) ? static_cast<int16_t>(B_OK) : status;
}

// Places by number in two passes of 16 bits each (counting sort): a list of a million
// indexes in a few milliseconds, where a comparison sort takes ten times that.
void MessageStore::IndexRows() {
  const size_t count = rows_.size();
  std::vector<uint32_t> places(count), sorted(count);
  for (size_t i = 0; i < count; ++i) places[i] = static_cast<uint32_t>(i);
  for (int shift : {0, 16}) {
    std::vector<uint32_t> starts(65537, 0);
    for (uint32_t p : places) ++starts[((rows_[p].number >> shift) & 0xFFFF) + 1];
    for (size_t d = 1; d < starts.size(); ++d) starts[d] += starts[d - 1];
    for (uint32_t p : places) sorted[starts[(rows_[p].number >> shift) & 0xFFFF]++] = p;
    places.swap(sorted);
  }
  byNumber_ = std::move(places);
}

size_t MessageStore::PlaceOf(uint32_t number) const {
  const auto it = std::lower_bound(byNumber_.begin(), byNumber_.end(), number,
                                   [this](uint32_t place, uint32_t n) { return rows_[place].number < n; });
  return it == byNumber_.end() || rows_[*it].number != number ? rows_.size() : *it;
}

void MessageStore::SwapIn(Walk& walk, std::vector<uint32_t>* changed) {
  walk.rows.shrink_to_fit();
  const std::vector<uint32_t> before = std::move(byNumber_);
  const std::vector<MessageRow> rowsBefore = std::move(rows_);
  rows_ = std::move(walk.rows);
  partnerIds_ = std::move(walk.partnerIds);
  IndexRows();
  if (changed) {
    // Both indexes are by number: one pass finds the rows that came, went or changed status.
    auto a = before.begin();
    auto b = byNumber_.begin();
    while (a != before.end() || b != byNumber_.end()) {
      const bool aFirst = b == byNumber_.end() || (a != before.end() && rowsBefore[*a].number < rows_[*b].number);
      const bool bFirst = !aFirst && (a == before.end() || rows_[*b].number < rowsBefore[*a].number);
      if (aFirst) {
        changed->push_back(rowsBefore[*a++].number);
      } else if (bFirst) {
        changed->push_back(rows_[*b++].number);
      } else {
        if (rowsBefore[*a].status != rows_[*b].status) changed->push_back(rows_[*b].number);
        ++a;
        ++b;
      }
    }
  }
  // The walk's growing rows and the index's passes were freed in pieces the allocator keeps;
  // with many rows they are megabytes that the program would hold for good.
  if (rows_.size() >= kRowsWorthTrimming) malloc_trim(0);
  // What is kept of rows gone goes with them; the rest never changes.
  if (!details_.empty())
    for (auto it = details_.begin(); it != details_.end();)
      it = PlaceOf(it->first) == rows_.size() ? details_.erase(it) : std::next(it);
}

StoreResult MessageStore::Fill(std::vector<uint32_t>* changed) {
  walk_.reset();
  // A refill tries the rows that had no record again (blank until the next refill).
  for (auto it = details_.begin(); it != details_.end();) it = it->second.found ? std::next(it) : details_.erase(it);
  bool done = false;
  return FillSlice(Clock::time_point::max(), done, changed);
}

StoreResult MessageStore::FillSlice(Clock::time_point until, bool& done, std::vector<uint32_t>* changed) {
  done = false;
  if (changed) changed->clear();
  if (const int16_t status = Open(); status != B_OK) {
    walk_.reset();
    done = true;
    return {status, StoreStep::Open};
  }
  if (!walk_) {
    // Taken before the walk: a commit during it moves the stamp, and the next poll walks again.
    auto walk = std::make_unique<Walk>();
    walk->stamped = Stamp(walk->stamp) == B_OK;
    if (walk->stamped && walked_ && walk->stamp == stamp_) {
      done = true;
      return {};
    }
    walk->rows.reserve(rows_.size());
    walk_ = std::move(walk);
  }
  if (!walk_->finished) {
    ++walk_->slices;
    walk_->status = WalkSome(*walk_, until, walk_->finished);
    // Indexing the rows takes a slice of its own, unless the walk ended in its first slice
    // (no list worth slicing) or in one go.
    if (!walk_->finished || (until != Clock::time_point::max() && walk_->slices > 1)) return {};
  }
  done = true;
  const int16_t status = walk_->status;
  const std::unique_ptr<Walk> walk = std::move(walk_);
  SwapIn(*walk, changed);
  // A walk that failed proves nothing of the rows it did not reach.
  walked_ = walk->stamped && status == B_OK;
  stamp_ = walk->stamp;
  return {status, StoreStep::Read};
}

// One pass, no sort: a delete in a list of a million stays quick.
void MessageStore::EraseRow(size_t at) {
  const uint32_t number = rows_[at].number;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
  size_t kept = 0;
  for (uint32_t place : byNumber_) {
    if (place == at) continue;
    byNumber_[kept++] = place > at ? place - 1 : place;
  }
  byNumber_.resize(kept);
  details_.erase(number);
}

const MessageRow* MessageStore::Row(uint32_t number) const {
  const size_t place = PlaceOf(number);
  return place == rows_.size() ? nullptr : &rows_[place];
}

uint32_t MessageStore::NewCount() const {
  uint32_t count = 0;
  for (const MessageRow& row : rows_) count += row.IsNewIncoming() ? 1 : 0;
  return count;
}

const MessageRow* MessageStore::NewestNew() const {
  for (const MessageRow& row : rows_)
    if (row.IsNewIncoming()) return &row;
  return nullptr;
}

void MessageStore::Keep(const MessageRecord& record) {
  RowDetails& kept = details_[record.messageNumber];
  kept.sentDate = record.sentDate;
  kept.sentTime = record.sentTime;
  SetFieldText(kept.partnerId, record.partnerId);
  SetFieldText(kept.subject, record.subject);
}

const RowDetails* MessageStore::KeptDetails(uint32_t number) const {
  const auto it = details_.find(number);
  return it == details_.end() || !it->second.found ? nullptr : &it->second;
}

const RowDetails* MessageStore::Details(uint32_t number, StoreResult* failure) {
  if (details_.count(number) == 0) {
    const StoreResult read = ReadDetails({number});
    if (failure) *failure = read;
  }
  return KeptDetails(number);
}

int16_t MessageStore::ReadDetailsByNumber(uint32_t number) {
  MessageRecord record;
  KeyBuffer key;
  key.SetUInt32(number);
  uint16_t length = kStoreFixedLength;
  const int16_t status = RecordCall(B_GET_EQUAL, position_, &record, length, key, kStoreKeyNumber);
  if (ReadSucceeded(status)) TerminateMessageFields(record);
  if (ReadSucceeded(status) && std::strcmp(record.ownerId, owner_) == 0) {
    Keep(record);
    return B_OK;
  }
  // Deleted elsewhere (or damaged): blank until the rows are walked again, told once.
  if (Gone(status) || ReadSucceeded(status) || status == B_NOT_A_RECORD_FILE) details_[number].found = false;
  return Gone(status) || ReadSucceeded(status) ? static_cast<int16_t>(B_OK) : status;
}

// From the first place's entry in key 9 (its value from the row) on, the fixed parts of the
// records, until every place wanted was met or the walk has passed the last one.
int16_t MessageStore::ReadDetailsWalking(const std::vector<size_t>& places) {
  const MessageRow& first = rows_[places.front()];
  ListKey seek{};
  SetFieldText(seek.ownerId, owner_);
  if (!UnpackSentAt(first.sentAt, seek.sentDate, seek.sentTime)) return B_OK;
  seek.messageNumber = first.number;
  KeyBuffer key;
  std::memcpy(key.bytes, &seek, sizeof seek);
  std::unordered_map<uint32_t, bool> wanted;
  for (size_t place : places) wanted.emplace(rows_[place].number, false);
  size_t met = 0;
  const size_t span = places.back() - places.front() + 1;
  int16_t damage = B_OK;
  MessageRecord record;
  uint16_t length = kStoreFixedLength;
  int16_t status = RecordCall(B_GET_GE, position_, &record, length, key, kStoreKeyList);
  for (size_t walked = 0; walked < span + 8 && met < wanted.size(); ++walked) {
    // Damage is told, and the walk goes on after it as the record manager does.
    if (status == B_NOT_A_RECORD_FILE) {
      damage = status;
    } else if (!ReadSucceeded(status)) {
      break;
    } else {
      TerminateMessageFields(record);
      if (std::strcmp(record.ownerId, owner_) != 0) break;
      if (const auto it = wanted.find(record.messageNumber); it != wanted.end() && !it->second) {
        it->second = true;
        ++met;
        Keep(record);
      }
    }
    length = kStoreFixedLength;
    status = RecordCall(B_GET_NEXT, position_, &record, length, key, kStoreKeyList);
  }
  if (damage != B_OK) return damage;
  return ReadSucceeded(status) || Gone(status) ? static_cast<int16_t>(B_OK) : status;
}

StoreResult MessageStore::ReadDetails(const std::vector<uint32_t>& numbers) {
  if (!open_) return {};
  std::vector<size_t> places;
  for (uint32_t number : numbers)
    if (details_.count(number) == 0)
      if (const size_t place = PlaceOf(number); place < rows_.size()) places.push_back(place);
  if (places.empty()) return {};
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  if (details_.size() + places.size() > kDetailsKept) {
    // The rows asked for now are the ones on screen: what else is kept goes.
    std::unordered_map<uint32_t, RowDetails> onScreen;
    for (uint32_t number : numbers)
      if (const auto it = details_.find(number); it != details_.end()) onScreen.insert(*it);
    details_ = std::move(onScreen);
  }
  // Rows close together in the list's order: one walk (a statement a batch on the server),
  // past the rows between them that the filter leaves out; rows far apart: one read each.
  const bool close = places.back() - places.front() < 4 * places.size() + 16;
  int16_t failure = close ? ReadDetailsWalking(places) : static_cast<int16_t>(B_OK);
  // Whatever the walk did not meet (a time that seeks elsewhere, a row moved meanwhile).
  for (size_t place : places)
    if (details_.count(rows_[place].number) == 0)
      if (const int16_t status = ReadDetailsByNumber(rows_[place].number); failure == B_OK) failure = status;
  return {failure, StoreStep::Read};
}

StoreResult MessageStore::Read(uint32_t number, MessageRecord& record) {
  if (const int16_t status = Open(); status != B_OK) return {status, StoreStep::Open};
  KeyBuffer key;
  key.SetUInt32(number);
  uint16_t length = kStoreBufferSize;
  const int16_t status = RecordCall(B_GET_EQUAL, position_, &record, length, key, kStoreKeyNumber);
  if (!ReadSucceeded(status)) return {status, StoreStep::Read};
  TerminateMessageFields(record);
  // A row carries only a number: a record of another owner under it counts as gone, so a
  // user's list never reaches another user's message.
  if (std::strcmp(record.ownerId, owner_) != 0) return {B_KEY_NOT_FOUND, StoreStep::Read};
  return {};
}

int16_t MessageStore::Transaction(uint16_t operation) {
  KeyBuffer key;
  uint16_t length = 0;
  return RecordCall(operation, position_, nullptr, length, key, 0);
}

StoreResult MessageStore::View(uint32_t number, MessageRecord& record, StoreResult& markFailure) {
  markFailure = {};
  const MessageRow* row = Row(number);
  // An outgoing copy changes nothing: one read.
  if (row && row->copyType == kCopyOutgoing) return Read(number, record);
  if (const int16_t status = Open(); status != B_OK) return {status, StoreStep::Open};
  Wrote();
  // The row shows what is stored, also a copy read at another workstation meanwhile.
  const auto shown = [&](StoreResult result) {
    if (const MessageRow* shownRow = Row(number); result.ok() && shownRow)
      rows_[static_cast<size_t>(shownRow - rows_.data())].status = record.status;
    return result;
  };

  // A copy read before, whose sender's copy is read too (or gone), needs no transaction:
  // two reads, as most views of older mail are.
  if (row && row->copyType == kCopyIncoming && row->status == StatusRead) {
    const StoreResult read = Read(number, record);
    if (!read.ok()) return shown(read);
    if (record.copyType == kCopyIncoming && record.status == StatusRead) {
      const auto partner = NewMessageBuffer();
      KeyBuffer key;
      key.SetUInt32(record.partnerNumber);
      uint16_t length = kStoreFixedLength;
      const int16_t found = RecordCall(B_GET_EQUAL, position_, partner.get(), length, key, kStoreKeyNumber);
      if (Gone(found) || (ReadSucceeded(found) && partner->status == StatusRead)) return shown(read);
    }
  }

  int16_t status = Transaction(B_BEGIN_TRANSACTION);
  if (status != B_OK) {
    // Not marked, but the message can still be shown.
    markFailure = {status, StoreStep::Write};
    return shown(Read(number, record));
  }
  const auto aborted = [&](StoreResult result, StoreResult failure) {
    Transaction(B_ABORT_TRANSACTION);
    markFailure = failure;
    return shown(result);
  };
  const StoreResult read = Read(number, record);
  if (!read.ok() || record.copyType != kCopyIncoming) {
    Transaction(B_END_TRANSACTION);  // nothing written
    return shown(read);
  }
  KeyBuffer key;
  const bool markCopy = record.status != StatusRead;
  if (markCopy) {
    MessageRecord marked = record;
    marked.status = StatusRead;
    key.SetUInt32(number);
    uint16_t length = MessageStoredLength(marked);
    status = RecordCall(B_UPDATE, position_, &marked, length, key, kStoreKeyNumber);
    if (status != B_OK) return aborted(read, {status, StoreStep::Write});
  }
  // The sender's copy becomes read too; a copy that is gone is simply nothing to mark.
  const auto partner = NewMessageBuffer();
  key.SetUInt32(record.partnerNumber);
  uint16_t length = kStoreBufferSize;
  status = RecordCall(B_GET_EQUAL, position_, partner.get(), length, key, kStoreKeyNumber);
  if (ReadSucceeded(status)) {
    TerminateMessageFields(*partner);
    if (partner->status != StatusRead) {
      partner->status = StatusRead;
      length = MessageStoredLength(*partner);
      status = RecordCall(B_UPDATE, position_, partner.get(), length, key, kStoreKeyNumber);
      if (status != B_OK) return aborted(read, {status, StoreStep::Write});
    }
  } else if (!Gone(status)) {
    return aborted(read, {status, StoreStep::Read});
  }
  status = Transaction(B_END_TRANSACTION);
  if (status != B_OK) {
    markFailure = {status, StoreStep::Write};
    return shown(read);
  }
  if (markCopy) record.status = StatusRead;
  return shown(read);
}

StoreResult MessageStore::Delete(uint32_t number) {
  const auto buffer = NewMessageBuffer();
  StoreResult read = Read(number, *buffer);
  if (!read.ok()) return read;
  // One call, so it is stored whole or not at all.
  KeyBuffer key;
  key.SetUInt32(number);
  uint16_t length = kStoreBufferSize;
  const int16_t status = RecordCall(B_DELETE, position_, buffer.get(), length, key, kStoreKeyNumber);
  if (status != B_OK) return {status, StoreStep::Delete};
  Wrote();
  if (const MessageRow* deleted = Row(number)) EraseRow(static_cast<size_t>(deleted - rows_.data()));
  return {};
}

StoreResult MessageStore::Send(const std::vector<std::string>& recipients, const MessageRecord& content) {
  if (const int16_t status = Open(); status != B_OK) return {status, StoreStep::Open};
  Wrote();
  int16_t status = Transaction(B_BEGIN_TRANSACTION);
  if (status != B_OK) return {status, StoreStep::Write};
  for (const std::string& recipient : recipients) {
    const PairResult written = WriteMessagePair(position_, owner_, recipient.c_str(), content);
    if (written.status != B_OK) {
      Transaction(B_ABORT_TRANSACTION);
      const bool insert = written.failedStep == PairStep::InsertOutgoing || written.failedStep == PairStep::InsertIncoming;
      return {written.status, insert ? StoreStep::Write : StoreStep::Read};
    }
  }
  status = Transaction(B_END_TRANSACTION);
  if (status != B_OK) return {status, StoreStep::Write};
  return {};
}

StoreResult MessageStore::DeleteMessagesOf(const char* userId) {
  if (const int16_t status = Open(); status != B_OK) return {status, StoreStep::Open};
  Wrote();
  int16_t status = Transaction(B_BEGIN_TRANSACTION);
  if (status != B_OK) return {status, StoreStep::Write};
  StoreResult failure;
  const auto buffer = NewMessageBuffer();
  KeyBuffer key;
  key.SetText(userId);
  uint16_t length = kStoreBufferSize;
  status = RecordCall(B_GET_EQUAL, position_, buffer.get(), length, key, kStoreKeyOwner);
  if (status != B_OK && !Gone(status)) failure = {status, StoreStep::Read};
  while (status == B_OK) {
    uint16_t deleteLength = kStoreBufferSize;
    const int16_t deleted = RecordCall(B_DELETE, position_, buffer.get(), deleteLength, key, kStoreKeyNumber);
    if (deleted != B_OK) {
      failure = {deleted, StoreStep::Delete};
      break;
    }
    length = kStoreBufferSize;
    status = RecordCall(B_GET_NEXT, position_, buffer.get(), length, key, kStoreKeyOwner);
    if (status == B_OK) {
      TerminateMessageFields(*buffer);
      if (std::strcmp(buffer->ownerId, userId) != 0) break;
    } else if (!Gone(status)) {
      failure = {status, StoreStep::Read};
    }
  }
  if (!failure.ok()) {
    Transaction(B_ABORT_TRANSACTION);
    return failure;
  }
  status = Transaction(B_END_TRANSACTION);
  if (status != B_OK) return {status, StoreStep::Write};
  return {};
}

const std::string* MessageStore::Name(const char* userId) const {
  const auto it = names_.find(userId);
  return it == names_.end() ? nullptr : &it->second;
}

void MessageStore::SetNames(std::unordered_map<std::string, std::string> names, uint64_t directoryStamp) {
  names_ = std::move(names);
  namesKnown_ = true;
  namesStamp_ = directoryStamp;
}
