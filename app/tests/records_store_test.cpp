// The key definitions against the real record manager: the orders and refusals that the
// program relies on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "message_record.h"
#include "recman_create.h"
#include "record_fields.h"
#include "record_store.h"
#include "user_record.h"

namespace {

// Each test works on two newly created, empty files in a temporary directory of its own, open
// through store_ and users_ until TearDown. Orders and record numbers therefore depend only on
// what the test itself inserts.
class RecordStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // and holds the real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "records_store_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The path functions append the file name without adding a separator, so the directory must
    // end in a slash.
    directory_ = pattern + "/";
    std::string error;
    // The assertions are fatal: when creating or opening fails here, the test body is skipped
    // instead of running on blocks that are not open.
    ASSERT_EQ(RecmanCreateFile(StorePath(directory_), StoreKeyDefinitions(), error), 0) << error;
    ASSERT_EQ(RecmanCreateFile(DirectoryPath(directory_), DirectoryKeyDefinitions(), error), 0)
        << error;
    ASSERT_EQ(RecordOpen(store_, StorePath(directory_)), B_OK);
    ASSERT_EQ(RecordOpen(users_, DirectoryPath(directory_)), B_OK);
  }

  void TearDown() override {
    // Both blocks are closed before the directory is removed, so the record manager holds no open
    // file whose path has gone.
    RecordClose(store_);
    RecordClose(users_);
    std::filesystem::remove_all(directory_);
  }

  // Returns the raw status instead of asserting on it, so that a test can also expect a refusal
  // such as B_DUPLICATE_KEY. The record number is left to the record manager.
  int16_t InsertUser(const char* id, const char* last, const char* first = "") {
    UserRecord r = EmptyUser();
    SetUserId(r, id);
    SetUserNames(r, last, first);
    uint16_t length = kDirectoryRecordSize;
    KeyBuffer key;
    return RecordCall(B_INSERT, users_, &r, length, key, kDirectoryKeyRecordNumber);
  }

  // Inserts one copy; returns its number (0 on failure).
  uint32_t InsertMessage(const char* owner, const char* partner, RecordDate date, RecordTime time,
                         const char* subject) {
    MessageRecord r = EmptyMessage();
    r.copyType = kCopyIncoming;
    r.status = StatusNew;
    SetFieldText(r.ownerId, owner);
    SetFieldText(r.partnerId, partner);
    r.sentDate = date;
    r.sentTime = time;
    SetMessageSubject(r, subject);
    SetMessageText(r, "text");
    // The length depends on the message text, so it is taken after the subject and text are set;
    // only that many bytes are stored.
    uint16_t length = MessageStoredLength(r);
    KeyBuffer key;
    // The insert names the number key, so the number that the record manager assigned comes back
    // in the key buffer.
    if (RecordCall(B_INSERT, store_, &r, length, key, kStoreKeyNumber) != B_OK) return 0;
    return key.GetUInt32();
  }

  // Subjects of `owner`'s records in key 9 order, the way the list walks them.
  std::vector<std::string> ListOrder(const char* owner) {
    std::vector<std::string> subjects;
    KeyBuffer key;
    // The bytes behind the owner's NUL belong to the later parts of the key, which sort newest
    // first. Filling them with the highest value makes the search start ahead of the owner's
    // newest record. The fill has to come before the owner is copied in.
    std::memset(key.bytes, 0xFF, sizeof key.bytes);
    size_t n = strlen(owner);
    std::memcpy(key.bytes, owner, n);
    key.bytes[n] = '\0';
    MessageRecord r;
    uint16_t length = kStoreBufferSize;
    int16_t status = RecordCall(B_GET_GE, store_, &r, length, key, kStoreKeyList);
    // B_GET_GE may land on another owner when this one has no records, so the owner is checked
    // before the first subject is taken as well as after each step.
    while (ReadSucceeded(status) && FieldText(r.ownerId) == owner) {
      subjects.push_back(FieldText(r.subject));
      // A read sets length to the size of the record it returned. It must be put back to the full
      // buffer size before the next read, or a longer record would not fit.
      length = kStoreBufferSize;
      status = RecordCall(B_GET_NEXT, store_, &r, length, key, kStoreKeyList);
    }
    return subjects;
  }

  std::string directory_;
  PositionBlock store_;
  PositionBlock users_;
};

TEST_F(RecordStoreTest, PathsFollowTheProgramDirectory) {
  EXPECT_EQ(StorePath("/srv/taven/"), "/srv/taven/STATUS.DBD");
  EXPECT_EQ(DirectoryPath("/srv/taven/"), "/srv/taven/ADR.DBD");
}

TEST_F(RecordStoreTest, FilesCannotBeCreatedTwice) {
  std::string error;
  // SetUp has already created this file, so this call is the second creation.
  EXPECT_NE(RecmanCreateFile(StorePath(directory_), StoreKeyDefinitions(), error), 0);
  EXPECT_FALSE(error.empty());
}

TEST_F(RecordStoreTest, OpenOfAMissingOrOverlongPathFails) {
  PositionBlock other;
  EXPECT_EQ(RecordOpen(other, directory_ + "NOPE.DBD"), B_FILE_NOT_FOUND);
  // An overlong path and an empty one give the same status as a missing file, so a caller has one
  // case to handle.
  EXPECT_EQ(RecordOpen(other, std::string(300, 'a')), B_FILE_NOT_FOUND);
  EXPECT_EQ(RecordOpen(other, ""), B_FILE_NOT_FOUND);
}

// A long-lived block opens on first use only, and after its close it is as at start: the
// next use opens the file again. A failed open leaves it closed, so the next use tries again.
TEST_F(RecordStoreTest, ABlockOpensOnceAndClosingPutsItBackAsAtStart) {
  PositionBlock block;
  bool open = false;
  EXPECT_EQ(OpenUnlessOpen(block, open, directory_ + "NOPE.DBD"), B_FILE_NOT_FOUND);
  EXPECT_FALSE(open);
  ASSERT_EQ(OpenUnlessOpen(block, open, StorePath(directory_)), B_OK);
  EXPECT_TRUE(open);
  // The status alone would not show whether a second open took place, so the block's bytes are
  // kept for comparison.
  const PositionBlock opened = block;
  // Open already: no second open, even of a path that does not exist.
  EXPECT_EQ(OpenUnlessOpen(block, open, directory_ + "NOPE.DBD"), B_OK);
  EXPECT_EQ(std::memcmp(block.bytes, opened.bytes, sizeof block.bytes), 0);

  CloseIfOpen(block, open);
  EXPECT_FALSE(open);
  EXPECT_EQ(std::memcmp(block.bytes, PositionBlock{}.bytes, sizeof block.bytes), 0);
  CloseIfOpen(block, open);  // closing twice closes nothing
  EXPECT_FALSE(open);
  ASSERT_EQ(OpenUnlessOpen(block, open, StorePath(directory_)), B_OK);
  KeyBuffer key;
  MessageRecord r;
  uint16_t length = kStoreBufferSize;
  // The store is empty, so end of file is the answer of a block that is open; a closed one would
  // give B_FILE_NOT_OPEN.
  EXPECT_EQ(RecordCall(B_GET_FIRST, block, &r, length, key, kStoreKeyNumber), B_END_OF_FILE);
  CloseIfOpen(block, open);
}

// One operation's own block closes when it goes.
TEST_F(RecordStoreTest, AnOwnBlockIsClosedWhenItGoes) {
  PositionBlock copy;
  {
    OwnRecordFile own;
    ASSERT_EQ(own.Open(StorePath(directory_)), B_OK);
    EXPECT_TRUE(own.open());
    // The copied position outlives its owner. Using it after the scope asks the record manager
    // itself whether the file was closed, not the object that is gone.
    copy = own.position();
  }
  KeyBuffer key;
  MessageRecord r;
  uint16_t length = kStoreBufferSize;
  EXPECT_EQ(RecordCall(B_GET_FIRST, copy, &r, length, key, kStoreKeyNumber), B_FILE_NOT_OPEN);
}

TEST_F(RecordStoreTest, UserNumbersAreAssignedAndUserIdsAreUnique) {
  ASSERT_EQ(InsertUser("ADMIN", "Administrator"), B_OK);
  ASSERT_EQ(InsertUser("BAKER", "Baker", "Susan"), B_OK);
  EXPECT_EQ(InsertUser("BAKER", "Other", "Person"), B_DUPLICATE_KEY);
  // A prefix of an existing id is another id.
  EXPECT_EQ(InsertUser("BAKE", "Bake"), B_OK);

  // Get equal by user-id with fill bytes after the NUL in the key buffer.
  KeyBuffer key;
  std::memset(key.bytes, 'x', sizeof key.bytes);
  // Six bytes are the five letters and the NUL that ends the key; without the NUL the fill bytes
  // would count as part of the id.
  std::memcpy(key.bytes, "BAKER", 6);
  UserRecord r;
  uint16_t length = kDirectoryRecordSize;
  ASSERT_EQ(RecordCall(B_GET_EQUAL, users_, &r, length, key, kDirectoryKeyUserId), B_OK);
  EXPECT_EQ(length, kDirectoryRecordSize);
  EXPECT_EQ(ComposeDisplayName(r), "Baker, Susan");
  EXPECT_NE(r.recordNumber, 0u);

  // And again by its number.
  uint32_t number = r.recordNumber;
  key.SetUInt32(number);
  UserRecord byNumber;
  length = kDirectoryRecordSize;
  ASSERT_EQ(RecordCall(B_GET_EQUAL, users_, &byNumber, length, key, kDirectoryKeyRecordNumber), B_OK);
  EXPECT_EQ(FieldText(byNumber.userId), "BAKER");
}

// Plain byte order would put capitals first and give U2, U4, U3, U1. The expected U2, U3, U4, U1
// shows both that case is ignored and that "baker", inserted before "Baker", stays ahead of it.
TEST_F(RecordStoreTest, LastNamesSortWithoutRegardToCase) {
  ASSERT_EQ(InsertUser("U1", "cole"), B_OK);
  ASSERT_EQ(InsertUser("U2", "Adams"), B_OK);
  ASSERT_EQ(InsertUser("U3", "baker"), B_OK);
  ASSERT_EQ(InsertUser("U4", "Baker"), B_OK);  // same name, any case: kept in insertion order
  std::vector<std::string> ids;
  KeyBuffer key;
  UserRecord r;
  uint16_t length = kDirectoryRecordSize;
  int16_t status = RecordCall(B_GET_FIRST, users_, &r, length, key, kDirectoryKeyLastName);
  while (status == B_OK) {
    ids.push_back(FieldText(r.userId));
    length = kDirectoryRecordSize;
    status = RecordCall(B_GET_NEXT, users_, &r, length, key, kDirectoryKeyLastName);
  }
  // The walk must have stopped at the end of the file and not at an error, which would also end
  // the loop.
  EXPECT_EQ(status, B_END_OF_FILE);
  EXPECT_EQ(ids, (std::vector<std::string>{"U2", "U3", "U4", "U1"}));
}

TEST_F(RecordStoreTest, MessageNumbersAreAssignedIntoKeyBufferAndRecord) {
  uint32_t first = InsertMessage("BAKER", "ROSSI", MakeRecordDate(1, 2, 2026), MakeRecordTime(9, 0, 0), "a");
  uint32_t second = InsertMessage("ROSSI", "BAKER", MakeRecordDate(1, 2, 2026), MakeRecordTime(9, 0, 0), "b");
  ASSERT_NE(first, 0u);
  ASSERT_GT(second, first);
  KeyBuffer key;
  key.SetUInt32(second);
  MessageRecord r;
  uint16_t length = kStoreBufferSize;
  ASSERT_EQ(RecordCall(B_GET_EQUAL, store_, &r, length, key, kStoreKeyNumber), B_OK);
  EXPECT_EQ(r.messageNumber, second);
  // The returned length is that of the stored record, not the buffer size that was passed in.
  EXPECT_EQ(length, MessageStoredLength(r));
  EXPECT_EQ(FieldText(r.subject), "b");
}

// The owners are prefixes of one another and their records are inserted interleaved, so the two
// records of "AB" come together only if the key compares ids up to their NUL.
TEST_F(RecordStoreTest, MessagesOfOneOwnerComeTogetherByKey2) {
  RecordDate d = MakeRecordDate(3, 4, 2026);
  RecordTime t = MakeRecordTime(10, 0, 0);
  InsertMessage("AB", "X", d, t, "ab1");
  InsertMessage("ABC", "X", d, t, "abc1");
  InsertMessage("AB", "X", d, t, "ab2");
  InsertMessage("A", "X", d, t, "a1");
  KeyBuffer key;
  std::memset(key.bytes, 0x7F, sizeof key.bytes);
  std::memcpy(key.bytes, "AB", 3);
  MessageRecord r;
  uint16_t length = kStoreBufferSize;
  std::vector<std::string> found;
  // Several records share this key value. Get equal returns the one inserted first, "ab1", and get
  // next goes on in insertion order.
  int16_t status = RecordCall(B_GET_EQUAL, store_, &r, length, key, kStoreKeyOwner);
  while (status == B_OK && FieldText(r.ownerId) == "AB") {
    found.push_back(FieldText(r.subject));
    length = kStoreBufferSize;
    status = RecordCall(B_GET_NEXT, store_, &r, length, key, kStoreKeyOwner);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"ab1", "ab2"}));
  // The walk went on to the next owner in key order, "ABC".
  EXPECT_EQ(status, B_OK);
  EXPECT_EQ(FieldText(r.ownerId), "ABC");
}

TEST_F(RecordStoreTest, ListOrderIsNewestFirstPerOwner) {
  InsertMessage("BAKER", "X", MakeRecordDate(2, 1, 2026), MakeRecordTime(8, 0, 0), "jan2");
  // The latest time of day and the highest day number of the set, yet it must come last: the year
  // is compared before the month, the day and the time.
  InsertMessage("BAKER", "X", MakeRecordDate(31, 12, 2025), MakeRecordTime(23, 59, 59), "dec31");
  InsertMessage("BAKER", "X", MakeRecordDate(2, 1, 2026), MakeRecordTime(8, 0, 1), "jan2-later");
  // "BAKERS" and "BAKE" carry dates newer than any of BAKER's, so they would show up in BAKER's
  // list if the owner were not compared as a whole.
  InsertMessage("BAKERS", "X", MakeRecordDate(1, 1, 2030), MakeRecordTime(0, 0, 0), "other");
  InsertMessage("BAKE", "X", MakeRecordDate(1, 1, 2030), MakeRecordTime(0, 0, 0), "prefix");
  // Same second: the later number first.
  InsertMessage("BAKER", "X", MakeRecordDate(1, 2, 2026), MakeRecordTime(12, 0, 0), "feb-first");
  InsertMessage("BAKER", "X", MakeRecordDate(1, 2, 2026), MakeRecordTime(12, 0, 0), "feb-second");
  // A later day with an earlier hour is still newer: the date decides first.
  InsertMessage("BAKER", "X", MakeRecordDate(1, 1, 2027), MakeRecordTime(0, 0, 0), "2027");

  EXPECT_EQ(ListOrder("BAKER"), (std::vector<std::string>{"2027", "feb-second", "feb-first",
                                                          "jan2-later", "jan2", "dec31"}));
  EXPECT_EQ(ListOrder("BAKE"), std::vector<std::string>{"prefix"});
  // No owner here sorts at or after "NOBODY", so the first read already finds nothing and the loop
  // is not entered.
  EXPECT_TRUE(ListOrder("NOBODY").empty());
}

}  // namespace
