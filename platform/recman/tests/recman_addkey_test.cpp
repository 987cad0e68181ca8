// A key added to a record file that holds records, on both engines.
#include <algorithm>
#include <tuple>

#include "recman_fixture.h"

using namespace recman_test;

namespace {

// The store's keys with the list order by partner added as key 10: owner, date, time and
// number descending, copy type, status, partner (34 bytes encoded).
const std::string kKey10 =
    "key 10 duplicates\n"
    "  segment 2 9 zstring\n"
    "  segment 28 4 date descending\n"
    "  segment 32 4 time descending\n"
    "  segment 20 4 uint descending\n"
    "  segment 0 1 uint\n"
    "  segment 1 1 uint\n"
    "  segment 11 9 zstring\n";

// A store file of either engine and the messages put into it.
class StoreFile {
 protected:
  // Both fixtures below start from an empty file with the keys of kStoreKeys, which has no key 10
  // or 11.
  void Make(Engine engine) { path_ = CreateOrDie(dir_, "STATUS.DBD", kStoreKeys, engine); }

  // `count` messages of three owners over two days and two times of day; the store numbers them.
  void Fill(int count) {
    // The remainders are chosen so that key 10 has ties to break. Of 60 messages each owner has
    // ten on each day, four of them at hour 9 and six at hour 17, so within such a group only the
    // descending number decides the order.
    Block b;
    ASSERT_EQ(b.Open(path_), B_OK);
    for (int i = 0; i < count; ++i) {
      Message m;
      m.owner = std::string("OWNER") + static_cast<char>('A' + i % 3);
      m.partner = "P" + std::to_string(i % 7);
      m.copyType = i % 2 ? 'I' : 'O';
      m.status = static_cast<uint8_t>(i % 3);
      m.day = static_cast<uint8_t>(1 + i % 2);
      m.hour = static_cast<uint8_t>(i % 5 < 2 ? 9 : 17);
      m.subject = "message " + std::to_string(i);
      std::vector<uint8_t> r = Encode(m);
      ASSERT_EQ(b.Insert(r, 4), B_OK);
      // Kept after the insert, because the number at offset 20 is what ExpectedOrder and the tests
      // identify a record by. messages_[i] is the message made in round i.
      messages_.push_back(r);
    }
    ASSERT_EQ(b.Close(), B_OK);
  }

  // Key 10's order worked out from the records themselves.
  std::vector<uint32_t> ExpectedOrder() const {
    std::vector<std::vector<uint8_t>> sorted = messages_;
    // Builds the key as plain numbers, independent of the engines' encoding. Year bytes D1 07 with
    // month 5 and day 3 give 2001 * 10000 + 5 * 100 + 3 = 20010503. Negating turns an ascending
    // sort into a descending one; the message number is widened to 64 bits first, since negating
    // it unsigned would wrap around.
    auto tuple = [](const std::vector<uint8_t>& r) {
      int date = r[30] | r[31] << 8;
      date = date * 10000 + r[29] * 100 + r[28];
      int time = r[35] * 1000000 + r[34] * 10000 + r[33] * 100 + r[32];
      return std::make_tuple(GetText(r, 2, 9), -date, -time, -static_cast<int64_t>(GetLE32(r, 20)), r[0], r[1],
                             GetText(r, 11, 9));
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return tuple(a) < tuple(b); });
    std::vector<uint32_t> order;
    for (const auto& r : sorted) order.push_back(GetLE32(r, 20));
    return order;
  }

  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. After a
  // failure the text returned is whatever the description held.
  std::string Definitions() const {
    RecmanFileInfo info;
    std::string error;
    EXPECT_EQ(RecmanDescribeFile(path_, info, error), B_OK) << error;
    return info.definitions;
  }

  TempDir dir_;
  std::string path_;
  std::vector<std::vector<uint8_t>> messages_;
};

// Runs each of its tests once per engine, on a new file each time.
class AddKeyTest : public ::testing::TestWithParam<Engine>, public StoreFile {
 protected:
  void SetUp() override { Make(GetParam()); }
};

TEST_P(AddKeyTest, FillsTheKeyForEveryRecordAndReadsGoByIt) {
  // A fatal assertion inside Fill leaves only Fill; the wrapper makes it end the test as well.
  ASSERT_NO_FATAL_FAILURE(Fill(60));
  Block before;  // open across the change: it keeps the keys it opened with
  ASSERT_EQ(before.Open(path_), B_OK);
  std::string error;
  ASSERT_EQ(RecmanAddKey(path_.c_str(), (kStoreKeys + kKey10).c_str(), 10, &error), B_OK) << error;
  EXPECT_NE(Definitions().find("key 10 duplicates"), std::string::npos) << Definitions();
  // The text after << is evaluated only when the expectation fails, so [0] is not applied to an
  // empty list.
  EXPECT_TRUE(Problems(path_).empty()) << Problems(path_)[0];
  EXPECT_EQ(before.First(10), B_INVALID_KEY_NUMBER);

  Block b;
  ASSERT_EQ(b.Open(path_), B_OK);
  std::vector<uint32_t> walked, keysWalked;
  // Walks the key twice, once by the records and once by the key values alone, so a wrong stored
  // key shows even where the record order is right. An error status ends a walk early, and the
  // shorter list then fails the comparison.
  for (int16_t st = b.First(10); st == B_OK; st = b.Next(10)) walked.push_back(GetLE32(b.data, 20));
  for (int16_t st = b.FirstKey(10); st == B_OK; st = b.NextKey(10)) keysWalked.push_back(GetLE32(b.key, 17));  // after owner, date, time
  EXPECT_EQ(walked, ExpectedOrder());
  EXPECT_EQ(keysWalked, ExpectedOrder());

  // A get equal by the whole key value finds that very record.
  std::vector<uint8_t> key(kKeyBufferLength, 0);
  // Puts the segments together in the key's order, not the record's: owner at 0, date at 9, time
  // at 13, number at 17, copy type at 21, status at 22, partner at 23, 32 bytes in all. The number
  // makes the value that of one record only.
  const std::vector<uint8_t>& m = messages_[17];
  std::memcpy(&key[0], &m[2], 9);
  std::memcpy(&key[9], &m[28], 4);
  std::memcpy(&key[13], &m[32], 4);
  std::memcpy(&key[17], &m[20], 4);
  key[21] = m[0];
  key[22] = m[1];
  std::memcpy(&key[23], &m[11], 9);
  ASSERT_EQ(b.Equal(10, key), B_OK);
  EXPECT_EQ(GetLE32(b.data, 20), GetLE32(m, 20));

  // A record written now is in the new key too.
  Message late;
  late.owner = "OWNERA";
  late.year = 2001;  // the newest: first of its owner in the descending date
  std::vector<uint8_t> r = Encode(late);
  ASSERT_EQ(b.Insert(r, 4), B_OK);
  // The length 7 keeps the zero that ends the owner in the string. The 0xFF bytes after it stand
  // for the highest date, which comes first in a descending segment, so the search starts ahead of
  // all of OWNERA's records and lands on the newest.
  ASSERT_EQ(b.GreaterOrEqual(10, KeyBuffer(std::string("OWNERA\0", 7), 0xFF)), B_OK);
  EXPECT_EQ(GetLE32(b.data, 20), GetLE32(r, 20));
  EXPECT_EQ(before.Close(), B_OK);
  // Reopening is what makes the block load the keys again; until then it answered
  // B_INVALID_KEY_NUMBER for key 10.
  ASSERT_EQ(before.Open(path_), B_OK);  // opened again: it knows the key
  EXPECT_EQ(before.First(10), B_OK);
  EXPECT_TRUE(Problems(path_).empty());
}

// A workstation that had the file open before goes on with the keys it knows, and what it
// writes is in the new key all the same (the file passes the check, a fresh open finds it).
TEST_P(AddKeyTest, WritesOfABlockOpenedBeforeFillTheNewKey) {
  ASSERT_NO_FATAL_FAILURE(Fill(6));
  Block before;
  ASSERT_EQ(before.Open(path_), B_OK);
  // Also makes this record the current one, which the update below works on.
  ASSERT_EQ(before.First(4), B_OK);  // read before the change: updated after it
  std::string error;
  ASSERT_EQ(RecmanAddKey(path_.c_str(), (kStoreKeys + kKey10).c_str(), 10, &error), B_OK) << error;

  std::vector<uint8_t> changed = before.data;
  // Eight bytes cover the name and its ending zero; what is left of the old partner in the ninth
  // byte comes after the end of the string.
  std::memcpy(&changed[11], "MOVED\0\0\0", 8);  // the partner: only key 10 holds it
  ASSERT_EQ(before.Update(changed, 4), B_OK);
  Message m;
  m.owner = "OWNERZ";
  m.partner = "NEWONE";
  std::vector<uint8_t> added = Encode(m);
  ASSERT_EQ(before.Insert(added, 4), B_OK);
  // The check compares the stored key columns with the records, so an update or insert that left
  // key 10 stale or empty would be listed here.
  std::vector<std::string> problems = Problems(path_);
  EXPECT_TRUE(problems.empty()) << problems[0];

  Block fresh;
  ASSERT_EQ(fresh.Open(path_), B_OK);
  ASSERT_EQ(fresh.GreaterOrEqual(10, KeyBuffer(std::string("OWNERZ\0", 7), 0xFF)), B_OK);
  EXPECT_EQ(GetLE32(fresh.data, 20), GetLE32(added, 20));
  // The partner starts at 23 in the key value: 9 + 4 + 4 + 4 + 1 + 1 bytes come before it. Exactly
  // one entry may carry the new name, since one record was updated.
  int partners = 0;
  for (int16_t st = fresh.FirstKey(10); st == B_OK; st = fresh.NextKey(10))
    partners += GetText(fresh.key, 23, 9) == "MOVED";
  EXPECT_EQ(partners, 1);
}

// With no records there are no values that could clash, so the unique key must be accepted; the
// inserts that follow show that it is enforced from then on.
TEST_P(AddKeyTest, AnEmptyFileTakesAUniqueKey) {
  std::string error;
  ASSERT_EQ(RecmanAddKey(path_.c_str(), (std::string(kStoreKeys) + "key 11 unique\n segment 36 20 zstring\n").c_str(),
                         11, &error),
            B_OK)
      << error;
  ASSERT_NO_FATAL_FAILURE(Fill(5));  // the subjects differ
  Block b;
  ASSERT_EQ(b.Open(path_), B_OK);
  std::vector<uint8_t> again = messages_[2];
  // With its old number the copy would already clash in key 4, and the expected B_DUPLICATE_KEY
  // would prove nothing about key 11.
  again[20] = again[21] = again[22] = again[23] = 0;  // a new number, the same subject
  EXPECT_EQ(b.Insert(again, 4), B_DUPLICATE_KEY);
  ASSERT_EQ(b.Equal(11, KeyBuffer("message 3")), B_OK);
  EXPECT_EQ(GetLE32(b.data, 20), GetLE32(messages_[3], 20));
}

// One request that RecmanAddKey must turn down: `text` and `keyNumber` are passed to it, `status`
// and `why` are what it must answer. `name` becomes part of the test's name.
struct Refused {
  const char* name;
  std::string text;
  int keyNumber;
  int16_t status;
  const char* why;  // part of the error line
};

// Crosses every refusal with both engines, so status and wording have to agree between them.
class AddKeyRefused : public ::testing::TestWithParam<std::tuple<Engine, Refused>>, public StoreFile {
 protected:
  void SetUp() override { Make(std::get<0>(GetParam())); }
};

TEST_P(AddKeyRefused, LeavesTheFileAsItWas) {
  const Refused& c = std::get<1>(GetParam());
  // Twelve messages of three owners make four for each, which the DuplicatesInAUniqueKey case
  // needs: its unique key on the owner cannot hold them.
  ASSERT_NO_FATAL_FAILURE(Fill(12));
  std::string before = Definitions();
  std::string error;
  EXPECT_EQ(RecmanAddKey(path_.c_str(), c.text.c_str(), static_cast<int8_t>(c.keyNumber), &error), c.status);
  EXPECT_NE(error.find(c.why), std::string::npos) << error;
  // The definitions, the record count and the check together show that nothing of a refused key
  // stays behind, even where the refusal comes from the records and not from the text.
  EXPECT_EQ(Definitions(), before);
  EXPECT_EQ(RecordCount(path_), 12);
  std::vector<std::string> problems = Problems(path_);
  EXPECT_TRUE(problems.empty()) << problems[0];
  Block b;
  ASSERT_EQ(b.Open(path_), B_OK);
  // Keys 2, 4 and 9 belong to the file from the start, so in the cases that name one of them a
  // read by it is no sign of a change.
  if (c.keyNumber != 2 && c.keyNumber != 4 && c.keyNumber != 9) {
    EXPECT_EQ(b.First(c.keyNumber), B_INVALID_KEY_NUMBER);
  }
  // The file still takes writes under its old keys.
  std::vector<uint8_t> r = messages_[0];
  // A zero number asks for a new one; the old number would be refused by unique key 4.
  r[20] = r[21] = r[22] = r[23] = 0;
  EXPECT_EQ(b.Insert(r, 4), B_OK);
}

// A std::string, so that the table can join it with literals and cut it. RecordLineDiffers takes
// everything after the first line end and puts another record line in front, leaving the keys the
// same.
const std::string kStore = kStoreKeys;
INSTANTIATE_TEST_SUITE_P(
    Table, AddKeyRefused,
    ::testing::Combine(
        ::testing::Values(Engine::Sqlite, Engine::Server),
        ::testing::Values(
            Refused{"KeyThereAlready", kStore, 9, B_FILE_EXISTS, "key 9 exists already"},
            Refused{"KeyThereOtherwise",
                    "record variable 101 4196\nkey 2 duplicates\n segment 2 9 zstring\nkey 4 unique\n segment 20 4 autoinc\n"
                    "key 9 duplicates\n segment 11 9 zstring\n",
                    9, B_FILE_EXISTS, "key 9 exists already with another definition"},
            Refused{"NotInTheText", kStore, 10, B_BAD_KEY_DEFINITION, "key 10 is not in the definitions"},
            Refused{"BadText", kStore + "key 10 duplicates\n segment 2 9 float\n", 10, B_BAD_KEY_DEFINITION,
                    "unknown segment type"},
            Refused{"TooLongForTheBlock", kStore + "key 10 duplicates\n segment 2 99 zstring\n", 10,
                    B_BAD_KEY_DEFINITION, "too long for a position block"},
            Refused{"OtherKeyDiffers",
                    "record variable 101 4196\nkey 2 unique\n segment 2 9 zstring\nkey 4 unique\n segment 20 4 autoinc\n"
                    "key 9 duplicates\n segment 2 9 zstring\nkey 10 duplicates\n segment 11 9 zstring\n",
                    10, B_BAD_KEY_DEFINITION, "key 2 differs"},
            Refused{"KeyOfTheFileMissing",
                    "record variable 101 4196\nkey 2 duplicates\n segment 2 9 zstring\n"
                    "key 10 duplicates\n segment 11 9 zstring\n",
                    10, B_BAD_KEY_DEFINITION, "lack a key of the file"},
            Refused{"RecordLineDiffers", "record variable 101 4000\n" + kStore.substr(kStore.find('\n') + 1) +
                                             "key 10 duplicates\n segment 11 9 zstring\n",
                    10, B_BAD_KEY_DEFINITION, "record line differs"},
            Refused{"NewCounter", kStore + "key 10 unique\n segment 24 4 autoinc\n", 10, B_BAD_KEY_DEFINITION,
                    "cannot number the records"},
            Refused{"DuplicatesInAUniqueKey", kStore + "key 10 unique\n segment 2 9 zstring\n", 10,
                    B_DUPLICATE_KEY, "share a value of unique key 10"})),
    [](const ::testing::TestParamInfo<std::tuple<Engine, Refused>>& i) {
      // Gives names such as Sqlite_KeyThereAlready. The names in the table must be unique and made
      // of letters, digits or underscores, as the test framework requires of parameter names.
      return std::string(std::get<0>(i.param) == Engine::Sqlite ? "Sqlite_" : "Server_") + std::get<1>(i.param).name;
    });

TEST_P(AddKeyTest, WaitsOutAWriterThenAnswersLocked) {
  ASSERT_NO_FATAL_FAILURE(Fill(3));
  std::string before = Definitions();
  Block writer;
  ASSERT_EQ(writer.Open(path_), B_OK);
  ASSERT_EQ(BTRCALL(B_BEGIN_TRANSACTION, writer.pos, nullptr, nullptr, nullptr, 0, 0), B_OK);
  std::vector<uint8_t> r = messages_[1];
  r[20] = r[21] = r[22] = r[23] = 0;
  // The insert inside the open transaction makes the writer hold the file until the transaction
  // ends.
  ASSERT_EQ(writer.Insert(r, 4), B_OK);
  // Set after the writer's open and before RecmanAddKey, which opens the file by its path and so
  // takes the short wait. Without it the test would sit out the default of ten seconds.
  RecmanSetLockWait(300);
  std::string error;
  EXPECT_EQ(RecmanAddKey(path_.c_str(), (kStoreKeys + kKey10).c_str(), 10, &error), B_LOCKED) << error;
  // Put back at once, since the setting would carry over to files opened by later tests. The line
  // above uses EXPECT so that this one is reached even when it fails.
  RecmanSetLockWait(10000);
  EXPECT_EQ(BTRCALL(B_END_TRANSACTION, writer.pos, nullptr, nullptr, nullptr, 0, 0), B_OK);
  EXPECT_EQ(Definitions(), before);
  // The same request goes through once the writer is done, now with four records to fill the key
  // for.
  EXPECT_EQ(RecmanAddKey(path_.c_str(), (kStoreKeys + kKey10).c_str(), 10, &error), B_OK) << error;
}

// Needs no engine, as no file is made. An empty path gets the same answer as a name that does not
// exist.
TEST(AddKey, AMissingFileIsMissing) {
  TempDir dir;
  std::string error;
  EXPECT_EQ(RecmanAddKey(dir.File("NONE.DBD").c_str(), (kStoreKeys + kKey10).c_str(), 10, &error), B_FILE_NOT_FOUND);
  EXPECT_EQ(RecmanAddKey("", (kStoreKeys + kKey10).c_str(), 10, &error), B_FILE_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(Engines, AddKeyTest, ::testing::Values(Engine::Sqlite, Engine::Server), EngineName);

}  // namespace
