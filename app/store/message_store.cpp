#include "message_store.h"

#include <algorithm>
#include <cstring>

#include "record_fields.h"

namespace {

// User-id, its NUL, then 0xFF: before every entry of this owner in key 9's descending order.
KeyBuffer OwnerSearchValue(const char* owner) {
  KeyBuffer key;
  std::memset(key.bytes, 0xFF, 100);
  std::memcpy(key.bytes, owner, std::strlen(owner) + 1);
  return key;
}

bool Gone(int16_t status) { return status == B_KEY_NOT_FOUND || status == B_END_OF_FILE; }

}  // namespace

// What one walk reads: the rows and the texts they point into.
struct MessageStore::Rows {
  std::vector<MessageRow> rows;
  std::vector<char> subjects;
  std::vector<std::array<char, 9>> partnerIds;
  std::unordered_map<std::string, uint32_t> partners;  // id -> place in partnerIds

  void Add(const MessageRecord& record) {
    MessageRow row;
    row.number = record.messageNumber;
    row.partnerNumber = record.partnerNumber;
    row.copyType = record.copyType;
    row.status = record.status;
    row.sentDate = record.sentDate;
    row.sentTime = record.sentTime;
    row.partner = Partner(record.partnerId);
    // The copies of one send lie side by side in the list with one subject: kept once.
    const size_t length = std::strlen(record.subject);
    if (!rows.empty() && std::strcmp(subjects.data() + rows.back().subjectAt, record.subject) == 0) {
      row.subjectAt = rows.back().subjectAt;
    } else {
      row.subjectAt = static_cast<uint32_t>(subjects.size());
      subjects.insert(subjects.end(), record.subject, record.subject + length + 1);
    }
    rows.push_back(row);
  }

  uint32_t Partner(const char* id) {
    const auto [it, added] = partners.try_emplace(id, static_cast<uint32_t>(partnerIds.size()));
    if (added) {
      partnerIds.emplace_back();
      std::memcpy(partnerIds.back().data(), id, partnerIds.back().size());
    }
    return it->second;
  }
};

void MessageStore::Attach(const std::string& path, const char* ownerId) {
  Close();
  path_ = path;
  SetFieldText(owner_, ownerId ? ownerId : "");
}

int16_t MessageStore::Open() { return OpenUnlessOpen(position_, open_, path_); }

void MessageStore::Close() {
  CloseIfOpen(position_, open_);
  rows_.clear();
  subjects_.clear();
  partnerIds_.clear();
  index_.clear();
  walked_ = false;
  names_.clear();
  namesKnown_ = false;
}

int16_t MessageStore::Stamp(uint64_t& stamp) {
  KeyBuffer key;
  uint16_t length = sizeof stamp;
  return RecordCall(B_CHANGE_STAMP, position_, &stamp, length, key, 0);
}

int16_t MessageStore::Walk(Rows& rows) {
  const auto buffer = NewMessageBuffer();
  KeyBuffer key = OwnerSearchValue(owner_);
  int16_t damage = B_OK;
  uint16_t length = kStoreBufferSize;
  int16_t status = RecordCall(B_GET_GE, position_, buffer.get(), length, key, kStoreKeyList);
  for (;;) {
    // A damaged entry is passed over, since the record manager goes on after it.
    if (status == B_NOT_A_RECORD_FILE) {
      damage = status;
    } else if (ReadSucceeded(status) && std::strncmp(key.bytes, owner_, sizeof owner_) == 0) {
      TerminateMessageFields(*buffer);
      rows.Add(*buffer);
    } else {
      break;
    }
    length = kStoreBufferSize;
    status = RecordCall(B_GET_NEXT, position_, buffer.get(), length, key, kStoreKeyList);
  }
  if (damage != B_OK) return damage;
  return ReadSucceeded(status) || Gone(status) ? static_cast<int16_t>(B_OK) : status;
}

void MessageStore::IndexRows() {
  index_.clear();
  index_.reserve(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) index_.emplace_back(rows_[i].number, static_cast<uint32_t>(i));
  std::sort(index_.begin(), index_.end());
}

StoreResult MessageStore::Fill(std::vector<uint32_t>* changed) {
  if (changed) changed->clear();
  if (const int16_t status = Open(); status != B_OK) return {status, StoreStep::Open};
  // Taken before the walk: a commit during it moves the stamp, and the next poll walks again.
  uint64_t stamp = 0;
  const int16_t stamped = Stamp(stamp);
  if (stamped == B_OK && walked_ && stamp == stamp_) return {};

  Rows walked;
  walked.rows.reserve(rows_.size());
  const int16_t status = Walk(walked);
  walked.rows.shrink_to_fit();
  std::vector<std::pair<uint32_t, uint32_t>> before = std::move(index_);
  const std::vector<MessageRow> rowsBefore = std::move(rows_);
  rows_ = std::move(walked.rows);
  subjects_ = std::move(walked.subjects);
  partnerIds_ = std::move(walked.partnerIds);
  IndexRows();
  if (changed) {
    // Both indexes are by number: one pass finds the rows that came, went or changed status.
    auto a = before.begin();
    auto b = index_.begin();
    while (a != before.end() || b != index_.end()) {
      if (b == index_.end() || (a != before.end() && a->first < b->first)) {
        changed->push_back((a++)->first);
      } else if (a == before.end() || b->first < a->first) {
        changed->push_back((b++)->first);
      } else {
        if (rowsBefore[a->second].status != rows_[b->second].status) changed->push_back(b->first);
        ++a;
        ++b;
      }
    }
  }
  // A walk that failed proves nothing of the rows it did not reach.
  walked_ = stamped == B_OK && status == B_OK;
  stamp_ = stamp;
  return {status, StoreStep::Read};
}

// One pass, no sort: a delete in a list of a million stays quick.
void MessageStore::EraseRow(size_t at) {
  const auto entry = std::lower_bound(index_.begin(), index_.end(), std::make_pair(rows_[at].number, uint32_t{0}));
  index_.erase(entry);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
  for (auto& [number, place] : index_)
    if (place > at) --place;
}

const MessageRow* MessageStore::Row(uint32_t number) const {
  const auto it = std::lower_bound(index_.begin(), index_.end(), std::make_pair(number, uint32_t{0}));
  return it == index_.end() || it->first != number ? nullptr : &rows_[it->second];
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
  // The row shows what is stored, also a copy read at another workstation meanwhile.
  const auto shown = [&](StoreResult result) {
    if (const MessageRow* shownRow = Row(number); result.ok() && shownRow)
      rows_[static_cast<size_t>(shownRow - rows_.data())].status = record.status;
    return result;
  };

  // A copy read before, whose sender's copy is read too (or gone), needs no transaction:
  // two reads, the copy last, as most views of older mail are.
  if (row && row->copyType == kCopyIncoming && row->status == StatusRead) {
    const auto partner = NewMessageBuffer();
    KeyBuffer key;
    key.SetUInt32(row->partnerNumber);
    uint16_t length = kStoreFixedLength;
    const int16_t found = RecordCall(B_GET_EQUAL, position_, partner.get(), length, key, kStoreKeyNumber);
    if (Gone(found) || (ReadSucceeded(found) && partner->status == StatusRead)) {
      const StoreResult read = Read(number, record);
      if (!read.ok() || (record.copyType == kCopyIncoming && record.status == StatusRead)) return shown(read);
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
  if (const MessageRow* deleted = Row(number)) EraseRow(static_cast<size_t>(deleted - rows_.data()));
  return {};
}

StoreResult MessageStore::Send(const std::vector<std::string>& recipients, const MessageRecord& content) {
  if (const int16_t status = Open(); status != B_OK) return {status, StoreStep::Open};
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
