/*
 * Reads and writes the message store and the user directory record by record, so a test can
 * prepare data and look at the outcome. The only state a writer keeps is its directory; the record
 * operations open the file they need for one call, so nothing stays positioned between calls.
 * Changing or deleting a record takes two steps on one open file: a read that makes it the current
 * record, then the operation on it. Failed writes throw, while a lookup that finds nothing returns
 * false.
 */
#include "store_writer.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "record_fields.h"
#include "record_store.h"
#include "recman_create.h"

namespace {

// One open file for the length of one call.
class OpenFile : public OwnRecordFile {
 public:
  // Throwing here means that no record call is ever made on a file that did not open.
  explicit OpenFile(const std::string& path) {
    if (Open(path) != B_OK) throw std::runtime_error("cannot open " + path);
  }
};

// Anything but B_OK throws, with the step and the status in the text, such as "update failed: 4".
// Reads that may find nothing must not go through here.
void Check(int16_t status, const char* what) {
  if (status != B_OK) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
}

// The record to change or delete next, read through the file's block.
void ReadByNumber(OpenFile& file, uint32_t messageNumber, MessageRecord& record, KeyBuffer& key) {
  key.SetUInt32(messageNumber);
  uint16_t length = kStoreBufferSize;
  // This read also sets the current record in the position block, which the update or delete after
  // it works on. A number that does not exist throws here, before anything is changed.
  Check(RecordCall(B_GET_EQUAL, file.position(), &record, length, key, kStoreKeyNumber), "read");
}

}  // namespace

std::string StoreKeyDefinitionsBeforeKey10() {
  const std::string& keys = StoreKeyDefinitions();
  // The newline before and the blank after let only a line that starts with "key 10 " match.
  const size_t key10 = keys.find("\nkey 10 ");
  if (key10 == std::string::npos) throw std::runtime_error("status.keys has no key 10");
  // Cuts at the last blank line before key 10, so lines directly above the key go with it, as does
  // all that follows. With "key 9 x\n\n# note\nkey 10 y\n" the blank line is found at 7 and the
  // first 8 characters stay: "key 9 x\n".
  return keys.substr(0, keys.rfind("\n\n", key10) + 1);
}

void MakeStoreBeforeKey10(const std::string& programDirectory) {
  // Records in the old file are lost. Removing a file that is not there is no error, so this also
  // works in a directory without a store.
  std::filesystem::remove(StorePath(programDirectory));
  std::string error;
  if (RecmanCreateFile(StorePath(programDirectory), StoreKeyDefinitionsBeforeKey10(), error) != 0)
    throw std::runtime_error(error);
}

StoreWriter::StoreWriter(const std::string& programDirectory) : directory_(programDirectory) {}

void StoreWriter::WriteInMemory(const std::string& programDirectory,
                                const std::function<void(StoreWriter&)>& write) {
  namespace fs = std::filesystem;
  // Without /dev/shm the copy is made in the program directory itself: the result is the same,
  // only slower.
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::path(programDirectory);
  std::string pattern = (base / "taven_store_XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  const std::string folder = pattern + "/";
  // Records already in the store are copied too, so `write` adds to them. Only the message store
  // is copied, so `write` must keep to the message calls; the user directory is not in this
  // folder.
  fs::copy_file(StorePath(programDirectory), StorePath(folder));
  StoreWriter writer(folder);
  write(writer);
  // The target exists, so copy_file would fail without overwrite_existing. Whatever was written to
  // the original since the first copy is lost, so nobody else may write to it meanwhile. If
  // `write` throws, this is not reached and the original stays as it was.
  fs::copy_file(StorePath(folder), StorePath(programDirectory), fs::copy_options::overwrite_existing);
  fs::remove_all(pattern);
}

uint32_t StoreWriter::AddUser(const std::string& userId, const std::string& lastName,
                              const std::string& firstName, const std::string& businessPhone,
                              const std::string& privatePhone) {
  OpenFile file(DirectoryPath(directory_));
  UserRecord user = EmptyUser();
  SetUserId(user, userId);
  SetUserNames(user, lastName, firstName);
  SetUserPhones(user, businessPhone, privatePhone);
  KeyBuffer key;
  uint16_t length = kDirectoryRecordSize;
  // The insert hands back the value of the key it is given, so naming the record-number key is
  // what puts the new number into `key`.
  Check(RecordCall(B_INSERT, file.position(), &user, length, key, kDirectoryKeyRecordNumber), "insert user");
  return key.GetUInt32();
}

namespace {

// The outgoing copy from `from` to `to`, dated `secondsAgo` before `now`.
void OutgoingCopy(MessageRecord& record, const std::string& from, const std::string& to,
                  const std::string& subject, const std::string& text, int secondsAgo,
                  std::time_t now = std::time(nullptr)) {
  // The age is taken off before the split into date and time, so it carries over midnight: 100000
  // seconds is 1 day, 3 hours, 46 minutes and 40 seconds earlier.
  const std::time_t when = now - secondsAgo;
  std::tm local{};
  localtime_r(&when, &local);
  record = EmptyMessage();
  record.copyType = kCopyOutgoing;
  record.status = StatusSent;
  SetFieldText(record.ownerId, from);
  SetFieldText(record.partnerId, to);
  // std::tm counts months from 0 and years from 1900, hence the two additions.
  record.sentDate = MakeRecordDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  record.sentTime = MakeRecordTime(local.tm_hour, local.tm_min, local.tm_sec);
  SetMessageSubject(record, subject);
  SetMessageText(record, text);
}

}  // namespace

PairNumbers StoreWriter::SendPair(const std::string& from, const std::string& to,
                                  const std::string& subject, const std::string& text, int secondsAgo) {
  OpenFile file(StorePath(directory_));
  const auto content = NewMessageBuffer();
  OutgoingCopy(*content, from, to, subject, text, secondsAgo);
  const PairResult written = WriteMessagePair(file.position(), from.c_str(), to.c_str(), *content);
  // In the order of the failedStep values, which index this table. The index is used on success
  // too, so failedStep must then also lie within 0 to 3.
  static constexpr const char* kSteps[] = {"insert outgoing", "insert incoming", "read outgoing",
                                           "link outgoing"};
  Check(written.status, kSteps[static_cast<int>(written.failedStep)]);
  return written.numbers;
}

// Defined here, not in the header, because only SetStatus and SetOwner below use it.
template <typename Change>
void StoreWriter::UpdateMessage(uint32_t messageNumber, Change change) {
  OpenFile file(StorePath(directory_));
  const auto buffer = NewMessageBuffer();
  MessageRecord& record = *buffer;
  KeyBuffer key;
  ReadByNumber(file, messageNumber, record, key);
  change(record);
  // Taken after the change, so the length fits the record as it will be written.
  uint16_t length = MessageStoredLength(record);
  Check(RecordCall(B_UPDATE, file.position(), &record, length, key, kStoreKeyNumber), "update");
}

std::vector<uint32_t> StoreWriter::AddIncoming(const std::string& from, const std::string& to,
                                               const std::string& subject, int count) {
  OpenFile file(StorePath(directory_));
  const auto buffer = NewMessageBuffer();
  MessageRecord& record = *buffer;
  std::vector<uint32_t> numbers;
  // One "now" for all: a second passing in the middle would give two copies one time.
  const std::time_t now = std::time(nullptr);
  for (int i = 0; i < count; ++i) {
    // `to` and `from` are swapped on purpose: the first name becomes the owner, and an incoming
    // copy belongs to its receiver. The record is built anew each round, so nothing of the
    // previous insert remains. For 1000 copies from BEN to ANNA, ANNA owns "many 0" to "many 999",
    // the last one 999 seconds old.
    OutgoingCopy(record, to, from, subject + " " + std::to_string(i), "", i, now);
    record.copyType = kCopyIncoming;
    record.status = StatusNew;
    KeyBuffer key;
    uint16_t length = MessageStoredLength(record);
    Check(RecordCall(B_INSERT, file.position(), &record, length, key, kStoreKeyNumber), "insert incoming");
    numbers.push_back(key.GetUInt32());
  }
  return numbers;
}

void StoreWriter::SetStatus(uint32_t messageNumber, MessageStatus status) {
  // Only this one record changes; the partner's copy keeps its status.
  UpdateMessage(messageNumber, [&](MessageRecord& record) { record.status = status; });
}

void StoreWriter::SetOwner(uint32_t messageNumber, const std::string& owner) {
  UpdateMessage(messageNumber, [&](MessageRecord& record) { SetFieldText(record.ownerId, owner); });
}

void StoreWriter::DeleteMessage(uint32_t messageNumber) {
  OpenFile file(StorePath(directory_));
  const auto buffer = NewMessageBuffer();
  KeyBuffer key;
  // The delete takes the current record, so the read must come first and on the same open file.
  ReadByNumber(file, messageNumber, *buffer, key);
  uint16_t length = kStoreBufferSize;
  Check(RecordCall(B_DELETE, file.position(), buffer.get(), length, key, kStoreKeyNumber), "delete");
}

bool StoreWriter::ReadMessage(uint32_t messageNumber, MessageRecord& record) const {
  OpenFile file(StorePath(directory_));
  KeyBuffer key;
  key.SetUInt32(messageNumber);
  uint16_t length = kStoreBufferSize;
  // Emptied first, so the caller's old contents do not remain when the number is not found.
  record = EmptyMessage();
  return ReadSucceeded(RecordCall(B_GET_EQUAL, file.position(), &record, length, key, kStoreKeyNumber));
}

std::vector<MessageRecord> StoreWriter::AllMessages() const {
  std::vector<MessageRecord> all;
  OpenFile file(StorePath(directory_));
  const auto buffer = NewMessageBuffer();
  MessageRecord& record = *buffer;
  KeyBuffer key;
  uint16_t length = kStoreBufferSize;
  int16_t status = RecordCall(B_GET_FIRST, file.position(), &record, length, key, kStoreKeyNumber);
  while (ReadSucceeded(status)) {
    all.push_back(record);
    // The call can change the length, so the full room is given again before each read. The key is
    // left alone, since the next read goes on from it.
    length = kStoreBufferSize;
    status = RecordCall(B_GET_NEXT, file.position(), &record, length, key, kStoreKeyNumber);
  }
  return all;
}

std::vector<MessageRecord> StoreWriter::MessagesOf(const std::string& owner) const {
  std::vector<MessageRecord> mine;
  // Walks the whole store for each call, and so keeps the message-number order of AllMessages.
  for (const MessageRecord& r : AllMessages())
    if (FieldText(r.ownerId) == owner) mine.push_back(r);
  return mine;
}

bool StoreWriter::ReadUser(const std::string& userId, UserRecord& user) const {
  OpenFile file(DirectoryPath(directory_));
  KeyBuffer key;
  key.SetText(userId.c_str());
  uint16_t length = kDirectoryRecordSize;
  // Every status but B_OK counts as not found, so `user` may be used only after true.
  return RecordCall(B_GET_EQUAL, file.position(), &user, length, key, kDirectoryKeyUserId) == B_OK;
}

void StoreWriter::DeleteUser(const std::string& userId) {
  OpenFile file(DirectoryPath(directory_));
  KeyBuffer key;
  key.SetText(userId.c_str());
  UserRecord user;
  uint16_t length = kDirectoryRecordSize;
  // A user who does not exist throws here. The user's messages are in the other file and stay.
  Check(RecordCall(B_GET_EQUAL, file.position(), &user, length, key, kDirectoryKeyUserId), "read user");
  Check(RecordCall(B_DELETE, file.position(), &user, length, key, kDirectoryKeyUserId), "delete user");
}

std::vector<UserRecord> StoreWriter::Users() const {
  std::vector<UserRecord> users;
  OpenFile file(DirectoryPath(directory_));
  KeyBuffer key;
  UserRecord user;
  uint16_t length = kDirectoryRecordSize;
  // The key number sets the order of the walk, so the reads that follow must name the same one. An
  // empty directory ends the loop at once and gives an empty list.
  int16_t status = RecordCall(B_GET_FIRST, file.position(), &user, length, key, kDirectoryKeyLastName);
  while (status == B_OK) {
    users.push_back(user);
    length = kDirectoryRecordSize;
    status = RecordCall(B_GET_NEXT, file.position(), &user, length, key, kDirectoryKeyLastName);
  }
  return users;
}
