// Records whose stored bytes disagree with their key columns, and indexes that lie: every
// walk answers a status and ends, on both engines.
#include <sqlite3.h>

#include <fstream>
#include <set>

#include "recman_damage.h"
#include "recman_fixture.h"
#include "recman_keys.h"

using namespace recman_test;

namespace {

// One file of the program's two, filled with a few records, and one byte of one record
// changed behind the record manager's back so that the record no longer matches one key.
struct DamageCase {
  const char* name;
  bool store;       // STATUS.DBD, else ADR.DBD
  int key;          // the key whose column no longer matches the record
  size_t offset;    // the byte changed in the stored record
  uint8_t value;
};

const DamageCase kDamageCases[] = {
    {"StoreOwner", true, 2, 3, 'X'},        // owner "BOB" -> "BXB": keys 2 and 9
    {"StoreNumber", true, 4, 20, 0x77},     // the message number
    {"StoreListDate", true, 9, 28, 27},     // the day: key 9 alone
    {"DirectoryNumber", false, 0, 0, 0x77},
    {"DirectoryUserId", false, 1, 4, 'A'},  // "BOB" -> "AOB"
    {"DirectoryLastName", false, 2, 22, 'Q'},
    {"DirectoryBusinessPhone", false, 3, 84, '9'},
    {"DirectoryPrivatePhone", false, 4, 106, '9'},
};

struct DamageParam {
  DamageCase damage;
  Engine engine;
};

std::string DamageName(const ::testing::TestParamInfo<DamageParam>& i) {
  return std::string(i.param.damage.name) + (i.param.engine == Engine::Sqlite ? "Sqlite" : "Server");
}

std::vector<DamageParam> AllDamage() {
  std::vector<DamageParam> out;
  for (Engine e : {Engine::Sqlite, Engine::Server})
    for (const DamageCase& c : kDamageCases) out.push_back({c, e});
  return out;
}

class DamagedRecord : public ::testing::TestWithParam<DamageParam> {
 protected:
  void SetUp() override {
    const DamageCase& c = GetParam().damage;
    path = CreateOrDie(dir, c.store ? "STATUS.DBD" : "ADR.DBD", c.store ? kStoreKeys : kDirectoryKeys,
                       GetParam().engine);
    ASSERT_EQ(block.Open(path), B_OK);
    const char* names[] = {"ALICE", "ANN", "BOB", "CARL", "DORA"};
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> r;
      if (c.store) {
        Message m;
        m.owner = names[i];
        m.day = static_cast<uint8_t>(1 + i);
        m.text = "text";
        r = Encode(m);
      } else {
        r = UserRecord(names[i], std::string("Last") + names[i], "12" + std::to_string(i),
                       "34" + std::to_string(i));
      }
      ASSERT_EQ(block.Insert(r, c.store ? 4 : 0), B_OK);
      records.push_back(r);
    }
    keys = c.store ? std::vector<int>{2, 4, 9} : std::vector<int>{0, 1, 2, 3, 4};
    size = c.store ? 4196 : 128;
    // The third record (BOB, id 3) changed as a database tool would change it.
    std::vector<uint8_t> changed = records[2];
    changed[c.offset] = c.value;
    std::string error;
    ASSERT_TRUE(SetStoredRecord(path, 3, changed, error)) << error;
  }
  void TearDown() override { block.Close(); }

  TempDir dir;
  std::string path;
  Block block;
  std::vector<std::vector<uint8_t>> records;
  std::vector<int> keys;
  uint16_t size = 0;
};

TEST_P(DamagedRecord, EveryWalkMeetsItOnceAsDamageAndGoesOn) {
  for (int key : keys) {
    SCOPED_TRACE("walking key " + std::to_string(key));
    std::vector<int16_t> statuses;
    std::multiset<std::vector<uint8_t>> seen;
    int16_t st = block.First(key, size);
    // Ten calls are twice what five records need: more is a loop.
    for (int i = 0; i < 10 && st != B_END_OF_FILE; ++i) {
      statuses.push_back(st);
      if (st == B_OK) seen.insert(block.data);
      st = block.Next(key, size);
    }
    ASSERT_EQ(st, B_END_OF_FILE) << "the walk did not end";
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), B_NOT_A_RECORD_FILE), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), B_OK), 4);
    std::multiset<std::vector<uint8_t>> sound(records.begin(), records.end());
    sound.erase(sound.find(records[2]));
    EXPECT_EQ(seen, sound) << "every sound record once, the damaged one never";
  }
}

TEST_P(DamagedRecord, DirectReadsAnswerDamageAndLeaveNothingToChange) {
  const DamageCase& c = GetParam().damage;
  for (int key : keys) {
    SCOPED_TRACE("key " + std::to_string(key));
    std::vector<uint8_t> value(kKeyBufferLength, 0);
    // The key value stored for the damaged record: its value before the change.
    if (c.store) {
      if (key == 2) std::memcpy(value.data(), &records[2][2], 9);
      if (key == 4) std::memcpy(value.data(), &records[2][20], 4);
      if (key == 9) {
        std::memcpy(value.data(), &records[2][2], 9);
        std::memcpy(value.data() + 9, &records[2][28], 4);
        std::memcpy(value.data() + 13, &records[2][32], 4);
        std::memcpy(value.data() + 17, &records[2][20], 4);
      }
    } else {
      const size_t at[] = {0, 4, 22, 84, 106}, width[] = {4, 9, 31, 22, 22};
      std::memcpy(value.data(), &records[2][at[key]], width[key]);
    }
    EXPECT_EQ(block.Equal(key, value, size), B_NOT_A_RECORD_FILE);
    EXPECT_EQ(block.Update(records[2], key), B_NO_CURRENT_RECORD);
    EXPECT_EQ(block.Delete(key), B_NO_CURRENT_RECORD);
    EXPECT_EQ(block.GreaterOrEqual(key, value, size), B_NOT_A_RECORD_FILE);
  }
  EXPECT_EQ(RecordCount(path), 5);
  // The file check names the record, as before.
  std::vector<std::string> problems = Problems(path);
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("record id 3: key "), std::string::npos) << problems[0];
}

// The key value a key-only read gives for `record`: its fields side by side, zeros after
// a string's NUL.
std::vector<uint8_t> CallerKey(const recman::KeyDef& k, const std::vector<uint8_t>& record) {
  std::vector<uint8_t> v;
  for (const recman::Segment& s : k.segments) {
    size_t at = v.size();
    v.insert(v.end(), record.begin() + s.offset, record.begin() + s.offset + s.length);
    if (s.type != recman::SegmentType::ZString) continue;
    auto nul = std::find(v.begin() + static_cast<long>(at), v.end(), 0);
    std::fill(nul, v.end(), 0);
  }
  return v;
}

// A key-only read has no record to check against its keys: it meets every entry as it
// stands, the damaged record's among them. A folded key reads its records, so there the
// damage is met.
TEST_P(DamagedRecord, KeyOnlyWalksMeetEveryEntryAndFoldedKeysTheDamage) {
  const DamageCase& c = GetParam().damage;
  recman::FileLayout layout;
  std::string error;
  ASSERT_TRUE(recman::ParseKeyDefinitions(c.store ? kStoreKeys : kDirectoryKeys, layout, error));
  for (int key : keys) {
    SCOPED_TRACE("walking key " + std::to_string(key));
    const recman::KeyDef& k = *layout.Find(key);
    std::vector<int16_t> statuses;
    std::multiset<std::vector<uint8_t>> seen;
    int16_t st = block.FirstKey(key);
    for (int i = 0; i < 10 && st != B_END_OF_FILE; ++i) {
      statuses.push_back(st);
      if (st == B_OK) seen.insert(std::vector<uint8_t>(block.key.begin(), block.key.begin() + static_cast<long>(k.RawLength())));
      st = block.NextKey(key);
    }
    ASSERT_EQ(st, B_END_OF_FILE) << "the walk did not end";
    std::multiset<std::vector<uint8_t>> stored;
    for (const auto& r : records) stored.insert(CallerKey(k, r));
    if (recman::KeyDecodes(k)) {
      EXPECT_EQ(statuses, std::vector<int16_t>(5, B_OK));
      EXPECT_EQ(seen, stored) << "the entries as stored";
      continue;
    }
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), B_NOT_A_RECORD_FILE), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), B_OK), 4);
    stored.erase(stored.find(CallerKey(k, records[2])));
    EXPECT_EQ(seen, stored);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedRecord, ::testing::ValuesIn(AllDamage()), DamageName);

// A key column that holds no value of its key (written behind the record manager's back):
// a key-only walk answers 30 for it once and goes on.
struct BadColumn {
  const char* name;
  int key;
  const char* value;  // an SQL value of the file's engine, or "" for bytes
  std::vector<uint8_t> bytes;
  bool sqliteOnly;
};

const BadColumn kBadColumns[] = {
    {"OwnerWithoutTerminator", 2, "", {'B', 'O', 'B'}, false},
    {"OwnerLongerThanItsField", 2, "", {'B', 'O', 'B', 'B', 'O', 'B', 'B', 'O', 'B', 'X', 0}, false},
    {"OwnerWithBytesAfterIt", 2, "", {'B', 'O', 'B', 0, 'X'}, false},
    {"NumberTooShort", 4, "", {0, 0, 3}, false},
    {"NumberTooLong", 4, "", {0, 0, 0, 3, 0}, false},
    {"ListKeyCutShort", 9, "", {'B', 'O', 'B', 0, 0xF8, 0x3B, 0xFE}, false},
    {"ListKeyEmpty", 9, "", {}, false},
    {"NumberOfAnotherType", 4, "12345", {}, true},
    {"OwnerAsText", 2, "'BOB'", {}, true},
};

struct BadColumnParam {
  BadColumn column;
  Engine engine;
};

class BadKeyColumn : public ::testing::TestWithParam<BadColumnParam> {};

TEST_P(BadKeyColumn, IsDamageOnceAndTheKeyOnlyWalkGoesOn) {
  const BadColumn& c = GetParam().column;
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam().engine);
  Block block;
  ASSERT_EQ(block.Open(path), B_OK);
  for (const char* owner : {"ALICE", "ANN", "BOB", "CARL", "DORA"}) {
    Message m;
    m.owner = owner;
    std::vector<uint8_t> r = Encode(m);
    ASSERT_EQ(block.Insert(r, 4), B_OK);
  }
  std::string value = *c.value ? c.value : BytesLiteral(path, c.bytes);
  std::string error;
  ASSERT_TRUE(ExecOnFile(path, "UPDATE {records} SET k" + std::to_string(c.key) + " = " + value + " WHERE id = 3", error))
      << error;
  std::vector<int16_t> statuses;
  std::vector<uint8_t> pastKey(block.key.begin() + 21, block.key.end());
  int16_t st = block.FirstKey(c.key);
  for (int i = 0; i < 10 && st != B_END_OF_FILE; ++i) {
    statuses.push_back(st);
    st = block.NextKey(c.key);
  }
  ASSERT_EQ(st, B_END_OF_FILE) << "the walk did not end";
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), B_NOT_A_RECORD_FILE), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), B_OK), 4);
  EXPECT_EQ(std::vector<uint8_t>(block.key.begin() + 21, block.key.end()), pastKey)
      << "nothing written past the key value";
  block.Close();
}

std::vector<BadColumnParam> AllBadColumns() {
  std::vector<BadColumnParam> out;
  for (Engine e : {Engine::Sqlite, Engine::Server})
    for (const BadColumn& c : kBadColumns)
      if (e == Engine::Sqlite || !c.sqliteOnly) out.push_back({c, e});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Columns, BadKeyColumn, ::testing::ValuesIn(AllBadColumns()),
                         [](const ::testing::TestParamInfo<BadColumnParam>& i) {
                           return std::string(i.param.column.name) +
                                  (i.param.engine == Engine::Sqlite ? "Sqlite" : "Server");
                         });

// A message store in `dir` with one message of each owner, in that order (record ids 1, 2 ...).
std::string StoreOfOwners(const TempDir& dir, std::initializer_list<const char*> owners) {
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys);
  Block block;
  EXPECT_EQ(block.Open(path), B_OK);
  for (const char* owner : owners) {
    Message m;
    m.owner = owner;
    std::vector<uint8_t> r = Encode(m);
    EXPECT_EQ(block.Insert(r, 4), B_OK);
  }
  block.Close();
  return path;
}

// An index entry of the message store's owner key that names another record: SQLite's own
// pages changed, as a flipped byte on the disk would change them.
TEST(DamagedIndex, AnEntryNamingAnotherRecordIsDamageAndTheWalkEnds) {
  TempDir dir;
  std::string path = StoreOfOwners(dir, {"ALICE", "ANN", "BOB", "CARL", "DORA"});
  Block block;
  std::string error;
  // BOB's entry (record 3) now names record 4 (CARL), and record 3 has no entry.
  ASSERT_TRUE(RenumberIndexEntry(path, "records_k2", 3, 4, error)) << error;
  ASSERT_FALSE(Problems(path).empty());

  ASSERT_EQ(block.Open(path), B_OK);
  std::vector<int16_t> statuses;
  int16_t st = block.First(2);
  for (int i = 0; i < 10 && st != B_END_OF_FILE; ++i) {
    statuses.push_back(st);
    st = block.Next(2);
  }
  EXPECT_EQ(st, B_END_OF_FILE) << "the walk did not end";
  EXPECT_EQ(statuses, (std::vector<int16_t>{B_OK, B_OK, B_NOT_A_RECORD_FILE, B_OK, B_OK}));
  EXPECT_EQ(block.Equal(2, KeyBuffer("BOB")), B_NOT_A_RECORD_FILE);
  // The other keys do not go through the damaged index.
  int count = 0;
  for (st = block.First(4); st == B_OK; st = block.Next(4)) ++count;
  EXPECT_EQ(st, B_END_OF_FILE);
  EXPECT_EQ(count, 5);
  // Read for its key alone, the entry is not checked against a record: BOB's key comes
  // back as stored, and the walk goes on.
  std::vector<std::string> owners;
  for (st = block.FirstKey(2); st == B_OK; st = block.NextKey(2)) owners.push_back(GetText(block.key, 0, 9));
  EXPECT_EQ(st, B_END_OF_FILE);
  EXPECT_EQ(owners, (std::vector<std::string>{"ALICE", "ANN", "BOB", "CARL", "DORA"}));
  block.Close();
}

// Equal owners whose index entries lost their order: one names a record before the entry
// the walk stands on. Both kinds of walk answer 30 there and keep no position.
TEST(DamagedIndex, AnEntryBeforeThePositionEndsEitherWalk) {
  TempDir dir;
  std::string path = StoreOfOwners(dir, {"ALICE", "SAME", "SAME", "SAME", "ZED"});
  Block block;
  std::string error;
  // The entries of owner SAME now name records 2, 3 and 2 again.
  ASSERT_TRUE(RenumberIndexEntry(path, "records_k2", 4, 2, error)) << error;
  ASSERT_EQ(block.Open(path), B_OK);
  for (bool keyOnly : {false, true}) {
    SCOPED_TRACE(keyOnly ? "key only" : "records");
    std::vector<int16_t> statuses;
    int16_t st = keyOnly ? block.FirstKey(2) : block.First(2);
    for (int i = 0; i < 10 && st != B_NO_CURRENT_RECORD && st != B_END_OF_FILE; ++i) {
      statuses.push_back(st);
      st = keyOnly ? block.NextKey(2) : block.Next(2);
    }
    EXPECT_EQ(statuses, (std::vector<int16_t>{B_OK, B_OK, B_OK, B_NOT_A_RECORD_FILE}));
    EXPECT_EQ(st, B_NO_CURRENT_RECORD) << "no position after the entry out of place";
  }
  block.Close();
}

}  // namespace
