// BTRCALL: every operation and status on files laid out as the program's two files.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "recman_fixture.h"

using namespace recman_test;

namespace {

// Exercises the record engine through its call interface, once on each engine where a suite is
// parameterized. The fixtures build a fresh file and open one block on it; that block carries
// position, data, key and length from call to call, so a read sets up the update, delete or get
// next that follows. A second block on the same path plays another workstation. Damage and foreign
// content are made behind the engine's back, with SQLite or raw file writes, and then met again
// through ordinary calls and the file check.
class StoreTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
    // A fatal failure in SetUp makes googletest skip the test body, so no test goes on with a
    // block that failed to open.
    ASSERT_EQ(block.Open(path), B_OK);
  }
  // Runs before the members are destroyed, so the file is closed by the time the temporary
  // directory goes. It also runs after a failed SetUp, which is why the status is not checked.
  void TearDown() override { block.Close(); }

  // Inserts a message and returns its number.
  uint32_t Add(Message m) {
    // The number comes back in the encoded copy, at offset 20, and the caller's Message keeps what
    // it had. A message with number 0 can therefore be added again and again, while one with
    // number 1000 would collide the second time. EXPECT is used because ASSERT returns without a
    // value and cannot stand in a function that returns one.
    std::vector<uint8_t> r = Encode(m);
    EXPECT_EQ(block.Insert(r, 4), B_OK);
    return GetLE32(r, 20);
  }
  // `count` messages of owner SAME; their numbers in insertion order.
  std::vector<uint32_t> AddOfOneOwner(int count) {
    std::vector<uint32_t> n;
    Message m;
    m.owner = "SAME";
    for (int i = 0; i < count; ++i) n.push_back(Add(m));
    return n;
  }
  // The message numbers met walking `key` from get first (or from `start` with GE).
  std::vector<uint32_t> Walk(int key, const std::vector<uint8_t>* start = nullptr) {
    // Walks with the fixture's own block, so a test's earlier position and current record are gone
    // afterwards. Any status other than B_OK ends the loop, and the check below it tells a proper
    // end of file from a failure.
    std::vector<uint32_t> numbers;
    int16_t st = start ? block.GreaterOrEqual(key, *start) : block.First(key);
    while (st == B_OK) {
      numbers.push_back(GetLE32(block.data, 20));
      st = block.Next(key);
    }
    EXPECT_EQ(st, B_END_OF_FILE);
    return numbers;
  }

  // Messages of several owners, days, times and duplicates; one owner field carries bytes
  // after its NUL, which take no part in the key.
  void AddMixed(int count) {
    // Owners run over the letters A to E, with an X added unless i divides by 3. Rows can agree in
    // owner, day and hour: i = 2 and i = 22 both give CX, day 3, hour 0, and then the number alone
    // orders them in key 9.
    for (int i = 0; i < count; ++i) {
      Message m;
      m.owner = std::string(1, static_cast<char>('A' + i % 5)) + (i % 3 ? "X" : "");
      m.day = static_cast<uint8_t>(1 + i % 4);
      m.hour = static_cast<uint8_t>(i % 2);
      std::vector<uint8_t> r = Encode(m);
      // Nine bytes are copied: the eight written out and the literal's closing NUL. In a fresh
      // file this row gets number 8, and it is the one row with owner AB, which the key-only tests
      // rely on to find it.
      if (i == 7) std::memcpy(&r[2], "AB\0QRSTU", 9);
      ASSERT_EQ(block.Insert(r, 4), B_OK);
    }
  }
  void WalkWhileAnotherBlockChangesAheadAndBehind(bool keyOnly);

  TempDir dir;
  std::string path;
  Block block;
};

// The caller's key value with zeros after the owner's NUL, where keys 2 and 9 begin.
std::vector<uint8_t> KeyValue(const std::vector<uint8_t>& buffer, int key) {
  // Key 9 is 21 bytes wide: 9 of owner, then 4 each of date, time and number. A key that is not in
  // the map makes at() throw.
  static const std::map<int, size_t> width = {{2, 9}, {4, 4}, {9, 21}};
  std::vector<uint8_t> v(buffer.begin(), buffer.begin() + static_cast<long>(width.at(key)));
  if (key != 4) {
    // The search stops at the owner's nine bytes, so zeros in the date, time or number of key 9
    // are left alone. An owner that fills all nine bytes gives an empty range, and nothing is
    // cleared.
    auto nul = std::find(v.begin(), v.begin() + 9, 0);
    std::fill(nul, v.begin() + 9, 0);
  }
  return v;
}

// Each key is walked twice from the same start, once by plain reads and once by key-only reads,
// and the two lists of key values must be equal. The values pass through KeyValue first, because a
// plain read returns the bytes after the owner's NUL and a key-only read returns zeros there.
TEST_P(StoreTest, KeyOnlyWalksMeetTheKeysOfRecordWalksInTheSameOrder) {
  AddMixed(40);
  // Key 9 from the program's list start for an owner: the owner, then 0xFF bytes.
  const std::map<int, std::vector<uint8_t>> starts = {
      {2, KeyBuffer("C")}, {4, NumberKey(15)}, {9, KeyBuffer("B", 0xFF)}};
  std::vector<std::vector<uint8_t>> whole;  // a plain walk of the key from its first entry
  // The pass from the first entry has to come before the pass from a value: it fills `whole`,
  // against which the second one is compared.
  for (int key : {2, 4, 9})
    for (bool fromStart : {true, false}) {
      SCOPED_TRACE("key " + std::to_string(key) + (fromStart ? " from the first" : " from a value"));
      const std::vector<uint8_t>& start = starts.at(key);
      std::vector<std::vector<uint8_t>> records, keys;
      int16_t st = fromStart ? block.First(key) : block.GreaterOrEqual(key, start);
      for (; st == B_OK; st = block.Next(key)) records.push_back(KeyValue(block.key, key));
      EXPECT_EQ(st, B_END_OF_FILE);
      st = fromStart ? block.FirstKey(key) : block.GetKey(B_GET_GE, key, start);
      // Steps alternate between the helper (odd i) and a direct call that also passes a data
      // buffer and length (even i). The 0xEE filling would show a single byte written to that
      // buffer.
      for (int i = 0; st == B_OK; ++i) {
        keys.push_back(KeyValue(block.key, key));
        if (i % 2) {
          st = block.NextKey(key);
          continue;
        }
        // A data buffer and length passed along are left as they are.
        std::vector<uint8_t> data(4196, 0xEE);
        uint16_t length = 4196;
        st = BTRCALL(B_GET_NEXT + B_GET_KEY, block.pos, data.data(), &length, block.key.data(),
                     kKeyBufferLength, static_cast<int8_t>(key));
        EXPECT_EQ(length, 4196);
        EXPECT_EQ(std::count(data.begin(), data.end(), 0xEE), 4196);
      }
      EXPECT_EQ(st, B_END_OF_FILE);
      EXPECT_EQ(keys, records);
      if (fromStart) {
        EXPECT_EQ(records.size(), 40u);
        whole = records;
        continue;
      }
      // From a value: the end of the whole walk.
      ASSERT_FALSE(records.empty());
      // Guards against a start value that skips nothing. Key 4 from number 15, for example, must
      // leave 26 of the 40 rows, and those have to be the last 26 of the whole walk.
      ASSERT_LT(records.size(), whole.size());
      EXPECT_TRUE(std::equal(records.begin(), records.end(), whole.end() - static_cast<long>(records.size())));
    }
  // The owner that carries bytes after its NUL: a plain read hands them back, a key-only
  // read zeros.
  ASSERT_EQ(block.Equal(4, NumberKey(8)), B_OK);
  ASSERT_EQ(block.Equal(2, KeyBuffer("AB")), B_OK);
  EXPECT_EQ(std::string(block.key.begin(), block.key.begin() + 9), std::string("AB\0QRSTU", 9));
  // The search value has 0x55 after its NUL, so zeros in the answer must have been written by the
  // read and cannot be left over from the caller. Key 2 is nine bytes wide, so byte 9 is the first
  // one that must still hold 0x55.
  ASSERT_EQ(block.GetKey(B_GET_EQUAL, 2, KeyBuffer(std::string("AB\0", 3), 0x55)), B_OK);
  EXPECT_EQ(std::string(block.key.begin(), block.key.begin() + 9), std::string("AB\0\0\0\0\0\0\0", 9));
  EXPECT_EQ(block.key[9], 0x55) << "the key buffer past the key value is left alone";
}

// Get next and get next key carry on from one another, both ways, each strictly after the
// entry the other left.
TEST_P(StoreTest, GetNextAndGetNextKeyMix) {
  AddMixed(60);
  std::vector<uint32_t> plain;
  for (int16_t st = block.First(9); st == B_OK; st = block.Next(9)) plain.push_back(GetLE32(block.data, 20));
  ASSERT_EQ(plain.size(), 60u);
  std::mt19937 random(3);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<uint32_t> met;
    bool keyOnly = round % 2;
    int16_t st = keyOnly ? block.FirstKey(9) : block.First(9);
    while (st == B_OK) {
      met.push_back(GetLE32(block.key, 17));  // the number, the last segment of key 9
      if (!keyOnly) {
        EXPECT_EQ(GetLE32(block.data, 20), met.back());
      }
      // Runs of either kind, long enough for a batch to be read ahead, and single steps.
      if (random() % (round < 2 ? 2 : 9) == 0) keyOnly = !keyOnly;
      st = keyOnly ? block.NextKey(9) : block.Next(9);
    }
    EXPECT_EQ(st, B_END_OF_FILE);
    EXPECT_EQ(met, plain);
  }
}

TEST_P(StoreTest, AfterAKeyOnlyReadThereIsNoRecordToChange) {
  AddMixed(10);
  struct Read {
    const char* what;
    std::function<int16_t()> call;
  };
  const Read reads[] = {
      {"get equal key", [&] { return block.GetKey(B_GET_EQUAL, 4, NumberKey(3)); }},
      {"get greater or equal key", [&] { return block.GetKey(B_GET_GE, 2, KeyBuffer("C")); }},
      {"get first key", [&] { return block.FirstKey(9); }},
      {"get next key after a plain read", [&] {
         // The plain read makes a current record first. The key-only step after it must take that
         // away, or the update below would go to a record the caller had already walked past.
         EXPECT_EQ(block.First(2), B_OK);
         return block.NextKey(2);
       }},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(r.call(), B_OK);
    // A record of valid length, so the refusal can only come from the missing current record.
    std::vector<uint8_t> record = Encode(Message{});
    EXPECT_EQ(block.Update(record, 4), B_NO_CURRENT_RECORD);
    EXPECT_EQ(block.Delete(4), B_NO_CURRENT_RECORD);
    // The position is there: a plain get next goes on and makes a current record.
    ASSERT_EQ(block.Next(4), B_OK);
    std::vector<uint8_t> same = block.data;
    EXPECT_EQ(block.Update(same, 4), B_OK);
  }
  // Neither the refused updates and deletes nor the rewrites with the same bytes may change the
  // number of rows.
  EXPECT_EQ(RecordCount(path), 10);
}

TEST_P(StoreTest, KeyOnlyReadsAnswerTheStatusesOfPlainReads) {
  // This block is used while the file is still empty and before it has any position: get next key
  // then has nothing to go on from, while get first key simply finds the end. Both checks have to
  // stay above AddMixed.
  Block fresh;
  ASSERT_EQ(fresh.Open(path), B_OK);
  EXPECT_EQ(fresh.NextKey(2), B_NO_CURRENT_RECORD);
  EXPECT_EQ(fresh.FirstKey(2), B_END_OF_FILE);
  // Gives numbers 1 to 3 and owners A, BX and CX. Number 99 is therefore missing, Z lies past the
  // last owner, and nothing follows number 3.
  AddMixed(3);
  EXPECT_EQ(block.GetKey(B_GET_EQUAL, 4, NumberKey(99)), B_KEY_NOT_FOUND);
  EXPECT_EQ(block.GetKey(B_GET_GE, 2, KeyBuffer("Z")), B_END_OF_FILE);
  EXPECT_EQ(block.GetKey(B_GET_EQUAL, 4, NumberKey(3)), B_OK);
  EXPECT_EQ(block.NextKey(4), B_END_OF_FILE);
  EXPECT_EQ(block.FirstKey(5), B_INVALID_KEY_NUMBER);
  std::vector<uint8_t> key = NumberKey(1);
  // Key 4 is four bytes wide and the buffer is declared as three. The null data buffer and length
  // are no reason for a refusal here, since a key-only read does not use them.
  EXPECT_EQ(BTRCALL(B_GET_EQUAL + B_GET_KEY, block.pos, nullptr, nullptr, key.data(), 3, 4),
            B_KEY_BUFFER_TOO_SHORT);
  EXPECT_EQ(BTRCALL(B_GET_FIRST + B_GET_KEY, block.pos, nullptr, nullptr, nullptr, 255, 4),
            B_INVALID_OPERATION);
  // Only the four get operations have a key-only form here.
  for (uint16_t op : {51, 52, 53, 54, 57, 58, 60, 61, 63, 50 + 19})
    EXPECT_EQ(BTRCALL(op, block.pos, nullptr, nullptr, key.data(), 255, 4), B_INVALID_OPERATION) << op;
  EXPECT_EQ(RecordCount(path), 3);
  fresh.Close();
}

TEST_P(StoreTest, InsertAssignsNumbersAndReturnsThemInKeyAndRecord) {
  Message m;
  m.owner = "ALICE";
  m.subject = "hello";
  m.text = "line one\r\nline two";
  std::vector<uint8_t> r = Encode(m);
  ASSERT_EQ(block.Insert(r, 4), B_OK);
  EXPECT_EQ(GetLE32(block.key, 0), 1u);
  EXPECT_EQ(GetLE32(r, 20), 1u);
  // Encoded anew because the first insert wrote number 1 into r. Inserting the same bytes again
  // would ask for number 1 and be refused as a duplicate.
  r = Encode(m);
  ASSERT_EQ(block.Insert(r, 2), B_OK);  // key buffer gets the value of the key named
  EXPECT_EQ(GetText(block.key, 0, 9), "ALICE");
  EXPECT_EQ(GetLE32(r, 20), 2u);

  ASSERT_EQ(block.Equal(4, NumberKey(2)), B_OK);
  // A record with empty text is 101 bytes long, and text adds its own length. The comparison of
  // the whole record below works because the insert has put number 2 into r.
  EXPECT_EQ(block.length, 101 + m.text.size());
  EXPECT_EQ(block.data, r);
  EXPECT_EQ(GetLE32(block.key, 0), 2u);
}

TEST_P(StoreTest, ReadsReportMissingKeysAndTheEnd) {
  EXPECT_EQ(block.First(9), B_END_OF_FILE);
  EXPECT_EQ(block.Equal(4, NumberKey(1)), B_KEY_NOT_FOUND);
  EXPECT_EQ(block.GreaterOrEqual(2, KeyBuffer("A")), B_END_OF_FILE);
  Message m;
  m.owner = "BOB";
  uint32_t n = Add(m);
  EXPECT_EQ(block.Equal(4, NumberKey(n + 1)), B_KEY_NOT_FOUND);
  // BOBBY sorts after BOB, the one row, so nothing is left at or above it. BO sorts before BOB and
  // finds it.
  EXPECT_EQ(block.GreaterOrEqual(2, KeyBuffer("BOBBY")), B_END_OF_FILE);
  ASSERT_EQ(block.GreaterOrEqual(2, KeyBuffer("BO")), B_OK);
  EXPECT_EQ(GetText(block.key, 0, 9), "BOB");
  EXPECT_EQ(block.Next(2), B_END_OF_FILE);
  // Asked again at the end, get next gives the end again: the position is neither lost nor wrapped
  // round to the first row.
  EXPECT_EQ(block.Next(2), B_END_OF_FILE);
}

TEST_P(StoreTest, NumbersAreNeverReused) {
  Message m;
  m.owner = "A";
  Add(m);
  Add(m);
  // The highest number is the one that has to be deleted. A counter worked out from the rows
  // present would hand out 3 again, whereas the stored counter goes on to 4, and after the reopen
  // and the next delete to 5.
  uint32_t third = Add(m);
  ASSERT_EQ(block.Equal(4, NumberKey(third)), B_OK);
  ASSERT_EQ(block.Delete(4), B_OK);
  EXPECT_EQ(Add(m), third + 1);
  // Also across a close and a fresh open.
  ASSERT_EQ(block.Close(), B_OK);
  ASSERT_EQ(block.Open(path), B_OK);
  ASSERT_EQ(block.Equal(4, NumberKey(third + 1)), B_OK);
  ASSERT_EQ(block.Delete(4), B_OK);
  EXPECT_EQ(Add(m), third + 2);
  // A number given by the caller moves the counter past it.
  m.number = 1000;
  EXPECT_EQ(Add(m), 1000u);
  // Back to 0 to ask for the next number. Add leaves the Message as it was, so m would otherwise
  // ask for 1000 a second time.
  m.number = 0;
  EXPECT_EQ(Add(m), 1001u);
  // Rewriting an older record does not move the counter back.
  ASSERT_EQ(block.Equal(4, NumberKey(1)), B_OK);
  std::vector<uint8_t> older = block.data;
  older[1] = 1;
  ASSERT_EQ(block.Update(older, 4), B_OK);
  EXPECT_EQ(Add(m), 1002u);
  EXPECT_TRUE(Problems(path).empty());
}

TEST_P(StoreTest, DuplicateOnAUniqueKeyWritesNothing) {
  Message m;
  m.owner = "A";
  uint32_t n = Add(m);
  m.number = n;
  // Carries the number of the row already stored, so it collides on key 4, which is unique. The
  // equal owner is no obstacle, because key 2 allows duplicates.
  std::vector<uint8_t> r = Encode(m);
  EXPECT_EQ(block.Insert(r, 4), B_DUPLICATE_KEY);
  EXPECT_EQ(RecordCount(path), 1);
  // An update that would collide is refused and leaves the record as it was.
  m.number = 0;
  uint32_t other = Add(m);
  ASSERT_EQ(block.Equal(4, NumberKey(other)), B_OK);
  std::vector<uint8_t> changed = block.data;
  PutLE(changed, 20, n, 4);
  // Byte 36 lies outside the key fields and is zero in the stored row. Reading it back as zero
  // shows that the refused update wrote none of the record, not merely that the number stayed.
  changed[36] = 'X';
  EXPECT_EQ(block.Update(changed, 4), B_DUPLICATE_KEY);
  ASSERT_EQ(block.Equal(4, NumberKey(other)), B_OK);
  EXPECT_EQ(block.data[36], 0);
}

TEST_P(StoreTest, InvalidKeyNumbers) {
  Message m;
  m.owner = "A";
  std::vector<uint8_t> r = Encode(m);
  // The file has keys 2, 4 and 9. The list takes numbers around and between them, and also both
  // ends and the -1 of a signed byte, which is how a key number is passed.
  for (int key : {0, 1, 3, 5, 10, 127, -1, -128}) {
    EXPECT_EQ(block.Insert(r, key), B_INVALID_KEY_NUMBER) << key;
    EXPECT_EQ(block.First(key), B_INVALID_KEY_NUMBER) << key;
    EXPECT_EQ(block.Equal(key, NumberKey(1)), B_INVALID_KEY_NUMBER) << key;
    EXPECT_EQ(block.GreaterOrEqual(key, NumberKey(1)), B_INVALID_KEY_NUMBER) << key;
  }
  EXPECT_EQ(RecordCount(path), 0);
}

TEST_P(StoreTest, UpdateAndDeleteNeedARecordRead) {
  std::vector<uint8_t> r = Encode(Message{});
  EXPECT_EQ(block.Update(r, 4), B_NO_CURRENT_RECORD);
  EXPECT_EQ(block.Delete(4), B_NO_CURRENT_RECORD);
  // Get next needs a position just as update and delete need a record, and a block that has only
  // been opened has neither.
  EXPECT_EQ(block.Next(4), B_NO_CURRENT_RECORD);
  Message m;
  m.owner = "A";
  uint32_t n = Add(m);
  ASSERT_EQ(block.Equal(4, NumberKey(n)), B_OK);
  ASSERT_EQ(block.Delete(4), B_OK);
  // A delete through this block clears its current record, so a second one finds nothing to act
  // on. A record deleted through another block gives B_CONFLICT instead, since this block still
  // believes it has it.
  EXPECT_EQ(block.Delete(4), B_NO_CURRENT_RECORD);
  EXPECT_EQ(block.Update(r, 4), B_NO_CURRENT_RECORD);
  // A failed read leaves no record to update either on a fresh block.
  Block other;
  ASSERT_EQ(other.Open(path), B_OK);
  EXPECT_EQ(other.Equal(4, NumberKey(n)), B_KEY_NOT_FOUND);
  EXPECT_EQ(other.Update(r, 4), B_NO_CURRENT_RECORD);
  other.Close();
}

TEST_P(StoreTest, UpdateActsOnTheRecordLastReadWhateverKeyIsPassed) {
  Message m;
  m.owner = "ALICE";
  uint32_t a = Add(m);
  m.owner = "BOB";
  uint32_t b = Add(m);
  ASSERT_EQ(block.Equal(2, KeyBuffer("ALICE")), B_OK);
  std::vector<uint8_t> r = block.data;
  r[1] = 1;
  ASSERT_EQ(block.Update(r, 4), B_OK);
  ASSERT_EQ(block.Equal(2, KeyBuffer("BOB")), B_OK);
  ASSERT_EQ(block.Delete(0), B_OK);  // key number 0 is not a key of this file: no matter
  ASSERT_EQ(block.Equal(4, NumberKey(a)), B_OK);
  EXPECT_EQ(block.data[1], 1);
  EXPECT_EQ(block.Equal(4, NumberKey(b)), B_KEY_NOT_FOUND);
  // A second update through the same block goes through: the block knows its own change.
  ASSERT_EQ(block.Equal(4, NumberKey(a)), B_OK);
  r = block.data;
  r[1] = 2;
  ASSERT_EQ(block.Update(r, 4), B_OK);
  // No read comes between the two updates. The first one must leave the block knowing the record's
  // new state, or the second would be taken for a conflict with someone else's change.
  r[1] = 3;
  ASSERT_EQ(block.Update(r, 4), B_OK);
  ASSERT_EQ(block.Equal(4, NumberKey(a)), B_OK);
  EXPECT_EQ(block.data[1], 3);
}

TEST_P(StoreTest, ConflictWhenAnotherBlockChangedOrDeletedTheRecord) {
  Message m;
  m.owner = "A";
  uint32_t n = Add(m);
  Block other;
  ASSERT_EQ(other.Open(path), B_OK);
  // Both blocks read the same state of the record before either writes. The one that writes first
  // wins, and the other holds an outdated state.
  ASSERT_EQ(block.Equal(4, NumberKey(n)), B_OK);
  ASSERT_EQ(other.Equal(4, NumberKey(n)), B_OK);
  std::vector<uint8_t> r = other.data;
  r[1] = 1;
  ASSERT_EQ(other.Update(r, 4), B_OK);
  std::vector<uint8_t> mine = block.data;
  mine[1] = 2;
  EXPECT_EQ(block.Update(mine, 4), B_CONFLICT);
  // A refused update keeps the current record, so the delete is also answered with a conflict and
  // not with B_NO_CURRENT_RECORD. The next read is what clears the conflict.
  EXPECT_EQ(block.Delete(4), B_CONFLICT);
  ASSERT_EQ(block.Equal(4, NumberKey(n)), B_OK);
  EXPECT_EQ(block.data[1], 1);  // the other's change stands
  ASSERT_EQ(block.Update(mine, 4), B_OK);  // read again: now it goes through
  // This read has to follow the update through `block`: with the older state, the delete by
  // `other` would itself be a conflict. The read by `block` after it makes sure that the deletion
  // alone causes the last conflict.
  ASSERT_EQ(other.Equal(4, NumberKey(n)), B_OK);
  ASSERT_EQ(block.Equal(4, NumberKey(n)), B_OK);
  ASSERT_EQ(other.Delete(4), B_OK);
  EXPECT_EQ(block.Update(mine, 4), B_CONFLICT);
  EXPECT_EQ(RecordCount(path), 0);
  other.Close();
}

TEST_P(StoreTest, ShortBufferReturnsThePartThatFits) {
  Message m;
  m.owner = "A";
  // Makes a record of 101 + 399 = 500 bytes. A buffer of 200 cuts it and one of exactly 500 takes
  // it whole.
  m.text = std::string(399, 'x');
  uint32_t n = Add(m);
  Add(m);
  ASSERT_EQ(block.Equal(4, NumberKey(n), 200), B_BUFFER_TOO_SHORT);
  EXPECT_EQ(block.length, 200);
  std::vector<uint8_t> stored = Encode(m);
  // m still has number 0, so the assigned number is put in by hand before the expected bytes are
  // cut to 200.
  PutLE(stored, 20, n, 4);
  stored.resize(200);
  EXPECT_EQ(block.data, stored);
  // The position is set all the same: get next goes on to the second record.
  ASSERT_EQ(block.Next(4, 100), B_BUFFER_TOO_SHORT);
  EXPECT_EQ(GetLE32(block.data, 20), n + 1);
  ASSERT_EQ(block.Next(4, 500), B_END_OF_FILE);
  ASSERT_EQ(block.Equal(4, NumberKey(n), 500), B_OK);
  EXPECT_EQ(block.length, 500);
}

TEST_P(StoreTest, RecordLengthOutsideTheLimitsIsRefused) {
  Message m;
  m.owner = "A";
  uint32_t n = Add(m);
  // The limits are 101 and 4196, so 100 and 4197 each miss by one byte; 65535 is the largest
  // length the 16-bit field can carry.
  for (size_t size : {0, 1, 100, 4197, 65535}) {
    std::vector<uint8_t> r = Encode(m);
    r.resize(size, 'y');
    if (size >= 3) r[2] = 'A';
    EXPECT_EQ(block.Insert(r, 4), B_BUFFER_TOO_SHORT) << size;
    // Gives the update a current record, so that its refusal is due to the length.
    ASSERT_EQ(block.Equal(4, NumberKey(n)), B_OK);
    EXPECT_EQ(block.Update(r, 4), B_BUFFER_TOO_SHORT) << size;
  }
  EXPECT_EQ(RecordCount(path), 1);
  ASSERT_EQ(block.Equal(4, NumberKey(n)), B_OK);
  // Still the length of the row with empty text: none of the refused updates shortened or
  // stretched it.
  EXPECT_EQ(block.length, 101);
  m.text = std::string(4095, 't');  // the longest record
  std::vector<uint8_t> longest = Encode(m);
  ASSERT_EQ(longest.size(), 4196u);
  ASSERT_EQ(block.Insert(longest, 4), B_OK);
  // The insert left the new record's number in the key buffer, which serves here as the search
  // value. It also wrote that number into `longest`, so the two records can be compared whole.
  ASSERT_EQ(block.Equal(4, block.key), B_OK);
  EXPECT_EQ(block.data, longest);
}

TEST_P(StoreTest, OwnerComparesUpToItsNul) {
  // Prefix ids: AB must not find ABC, and AB sorts before ABC.
  for (const char* owner : {"ABC", "AB", "ABD", "A", "B"}) {
    Message m;
    m.owner = owner;
    Add(m);
  }
  std::vector<std::string> owners;
  for (int16_t st = block.First(2); st == B_OK; st = block.Next(2))
    owners.push_back(GetText(block.key, 0, 9));
  EXPECT_EQ(owners, (std::vector<std::string>{"A", "AB", "ABC", "ABD", "B"}));
  // Bytes after the NUL of the search value take no part.
  ASSERT_EQ(block.Equal(2, KeyBuffer(std::string("AB\0CDEFG", 8), 0x5A)), B_OK);
  EXPECT_EQ(GetText(block.data, 2, 9), "AB");
  // If the 0xFF bytes after the NUL counted, this value would sort after the stored AB and the
  // search would land on ABC.
  ASSERT_EQ(block.GreaterOrEqual(2, KeyBuffer(std::string("AB\0", 3), 0xFF)), B_OK);
  EXPECT_EQ(GetText(block.data, 2, 9), "AB");
  EXPECT_EQ(block.Equal(2, KeyBuffer("ABCD")), B_KEY_NOT_FOUND);
  // Bytes after the NUL inside the record take no part either.
  Message m;
  m.owner = "AB";
  std::vector<uint8_t> r = Encode(m);
  // The owner field starts at offset 2, so AB and its NUL take offsets 2 to 4, and both bytes
  // changed here lie behind the NUL. The row must still count as an equal of the first AB, giving
  // two in the loop below.
  r[5] = 'Q';
  r[8] = 'Z';
  ASSERT_EQ(block.Insert(r, 2), B_OK);
  int count = 0;
  for (int16_t st = block.Equal(2, KeyBuffer("AB")); st == B_OK &&
       GetText(block.key, 0, 9) == "AB"; st = block.Next(2))
    ++count;
  EXPECT_EQ(count, 2);
}

TEST_P(StoreTest, ListOrderIsNewestFirstFromTheFFSearchValue) {
  struct Row {
    const char* owner;
    uint16_t year;
    uint8_t month, day, hour, minute, second;
    uint32_t number = 0;  // 0: the next one
  };
  // The eight rows without a number get 1 to 8. Stored low byte first, 255 begins with 0xFF and
  // 256 with 0x00, so a comparison byte by byte would take 255 for the larger and swap the two.
  std::vector<Row> rows = {
      {"AB", 1994, 3, 5, 14, 7, 9},  {"AB", 1994, 3, 5, 14, 7, 9}, {"AB", 1993, 12, 31, 23, 59, 59},
      {"AB", 1994, 3, 6, 0, 0, 0},   {"AB", 1994, 3, 5, 14, 7, 10}, {"A", 2000, 1, 1, 0, 0, 0},
      {"ABC", 1990, 1, 1, 0, 0, 0},  {"AB", 1994, 2, 28, 9, 0, 0},
      // Numbers compare as unsigned integers, not byte by byte as stored: 256 after 255.
      {"AB", 1994, 3, 5, 14, 7, 9, 256}, {"AB", 1994, 3, 5, 14, 7, 9, 255},
  };
  std::vector<uint32_t> numbers;
  for (const Row& row : rows) {
    Message m;
    m.owner = row.owner;
    m.year = row.year;
    m.month = row.month;
    m.day = row.day;
    m.hour = row.hour;
    m.minute = row.minute;
    m.second = row.second;
    m.number = row.number;
    numbers.push_back(Add(m));
  }
  std::vector<uint8_t> search(100, 0xFF);
  // Three bytes are copied so that the NUL ends the owner. The 0xFF bytes after it stand for a
  // date later than any stored one, and as dates run downwards in this key, the search lands just
  // before the owner's newest message.
  std::memcpy(search.data(), "AB", 3);
  search.resize(kKeyBufferLength, 0xFF);
  std::vector<uint32_t> seen;
  int16_t st = block.GreaterOrEqual(9, search);
  while (st == B_OK && GetText(block.key, 0, 9) == "AB") {
    seen.push_back(GetLE32(block.data, 20));
    st = block.Next(9);
  }
  // The loop must have stopped because the owner changed. With B_END_OF_FILE here, the check of
  // the next owner would look at an old key buffer.
  ASSERT_EQ(st, B_OK);
  EXPECT_EQ(GetText(block.key, 0, 9), "ABC");  // the walk runs on into the next owner
  // Newest first; the two sent in the same second differ only in number, higher first.
  EXPECT_EQ(seen, (std::vector<uint32_t>{numbers[3], numbers[4], 256, 255, numbers[1], numbers[0],
                                         numbers[7], numbers[2]}));
  EXPECT_EQ(Walk(4), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 255, 256}));
  // The key value returned is the record's key: owner, date, time, number.
  ASSERT_EQ(block.Equal(4, NumberKey(numbers[4])), B_OK);
  ASSERT_EQ(block.GreaterOrEqual(9, search), B_OK);
  // Key 9 gathers fields that lie apart in the record: the date from offset 28 goes to key offset
  // 9, the time from 32 to 13, and the number from 20 to 17.
  EXPECT_EQ(GetLE32(block.key, 9), GetLE32(block.data, 28));
  EXPECT_EQ(GetLE32(block.key, 13), GetLE32(block.data, 32));
  EXPECT_EQ(GetLE32(block.key, 17), numbers[3]);
}

TEST_P(StoreTest, DuplicatesComeBackInInsertionOrder) {
  std::vector<uint32_t> expected;
  for (int i = 0; i < 20; ++i) {
    Message m;
    m.owner = i % 2 ? "ODD" : "EVEN";
    uint32_t n = Add(m);
    if (i % 2) expected.push_back(n);
  }
  // Updating a record keeps its place among equals.
  ASSERT_EQ(block.Equal(4, NumberKey(expected[0])), B_OK);
  std::vector<uint8_t> r = block.data;
  r[1] = 1;
  ASSERT_EQ(block.Update(r, 4), B_OK);
  std::vector<uint8_t> start = KeyBuffer("ODD");
  // EVEN sorts before ODD, so a walk from ODD to the end of the file meets the ten odd rows and no
  // others. They have numbers 2, 4 and so on up to 20, and the updated one must still come first.
  std::vector<uint32_t> seen = Walk(2, &start);
  EXPECT_EQ(seen, expected);
}

TEST_P(StoreTest, GetNextContinuesAfterADeletedRecord) {
  std::vector<uint32_t> n = AddOfOneOwner(6);
  Block other;
  ASSERT_EQ(other.Open(path), B_OK);
  ASSERT_EQ(block.Equal(2, KeyBuffer("SAME")), B_OK);
  ASSERT_EQ(block.Next(2), B_OK);
  ASSERT_EQ(GetLE32(block.data, 20), n[1]);
  // Deleted through another block, the record the walk stands on and the next one.
  ASSERT_EQ(other.Equal(4, NumberKey(n[1])), B_OK);
  ASSERT_EQ(other.Delete(4), B_OK);
  ASSERT_EQ(other.Equal(4, NumberKey(n[2])), B_OK);
  ASSERT_EQ(other.Delete(4), B_OK);
  // The walk stood on n[1], which is gone, and so is n[2] after it. Get next has to go by the
  // remembered key position and not by the row itself, and so arrives at n[3].
  ASSERT_EQ(block.Next(2), B_OK);
  EXPECT_EQ(GetLE32(block.data, 20), n[3]);
  // Deleted through this block.
  ASSERT_EQ(block.Delete(2), B_OK);
  // After its own delete the block has no current record, yet its position stays, so the walk goes
  // on to n[4].
  ASSERT_EQ(block.Next(2), B_OK);
  EXPECT_EQ(GetLE32(block.data, 20), n[4]);
  // A record added meanwhile after the position is met; one before it is not.
  Message late;
  late.owner = "SAME";
  // Gets the highest number so far and therefore lies after the position by key 4. The read that
  // follows sets the walk on n[4] explicitly, so the rest does not depend on where the insert left
  // the block.
  uint32_t added = Add(late);
  ASSERT_EQ(block.Equal(4, NumberKey(n[4])), B_OK);
  ASSERT_EQ(block.Next(4), B_OK);
  EXPECT_EQ(GetLE32(block.data, 20), n[5]);
  ASSERT_EQ(block.Next(4), B_OK);
  EXPECT_EQ(GetLE32(block.data, 20), added);
  EXPECT_EQ(block.Next(4), B_END_OF_FILE);
  other.Close();
}

TEST_P(StoreTest, GetNextFollowsTheKeyLastUsedForReading) {
  Message m;
  m.owner = "Z";
  // Z gets number 1 and A number 2, so the two keys order the rows in opposite ways. A get next
  // that followed the wrong key would answer the end of file where a row is expected.
  uint32_t z = Add(m);
  m.owner = "A";
  uint32_t a = Add(m);
  ASSERT_EQ(block.Equal(4, NumberKey(z)), B_OK);
  ASSERT_EQ(block.Next(4), B_OK);
  EXPECT_EQ(GetLE32(block.data, 20), a);
  ASSERT_EQ(block.Equal(2, KeyBuffer("A")), B_OK);
  ASSERT_EQ(block.Next(2), B_OK);
  EXPECT_EQ(GetLE32(block.data, 20), z);
  EXPECT_EQ(block.Next(2), B_END_OF_FILE);
}

// Another workstation changes the file while a walk is under way, ahead of its position
// (rows a walk may already have read ahead) and behind it: the walk meets exactly the rows
// that lie after its position at the moment of each get next, as they are then.
void StoreTest::WalkWhileAnotherBlockChangesAheadAndBehind(bool keyOnly) {
  std::map<std::string, uint32_t> file;  // owner -> number: what the file holds
  // Gives M10 to M69. With two digits throughout, the order of the strings is the order of the
  // numbers, and an added letter places a row between two neighbours, as M16a between M16 and M17.
  auto name = [](int i) { return "M" + std::to_string(10 + i); };
  for (int i = 0; i < 60; ++i) {
    Message m;
    m.owner = name(i);
    file[m.owner] = Add(m);
  }
  Block other;
  ASSERT_EQ(other.Open(path), B_OK);
  // An ASSERT that fails inside one of these lambdas leaves only the lambda. The case then goes
  // on, and the comparison of the rows met with the rows expected may fail as well.
  auto add = [&](const std::string& owner) {
    Message m;
    m.owner = owner;
    std::vector<uint8_t> r = Encode(m);
    ASSERT_EQ(other.Insert(r, 4), B_OK);
    file[owner] = GetLE32(r, 20);
  };
  auto remove = [&](const std::string& owner) {
    // The lookup goes through `other`, so the position of the walking block is not disturbed.
    ASSERT_EQ(other.Equal(4, NumberKey(file[owner])), B_OK);
    ASSERT_EQ(other.Delete(4), B_OK);
    file.erase(owner);
  };
  auto rename = [&](const std::string& from, const std::string& to) {
    ASSERT_EQ(other.Equal(4, NumberKey(file[from])), B_OK);
    std::vector<uint8_t> r = other.data;
    // The whole nine-byte owner field is cleared first, so nothing of the old name is left behind
    // a shorter new one.
    std::fill(r.begin() + 2, r.begin() + 11, 0);
    std::memcpy(&r[2], to.data(), to.size());
    ASSERT_EQ(other.Update(r, 4), B_OK);
    // The row keeps its number under the new name. It has to be copied before the old entry is
    // erased.
    file[to] = file[from];
    file.erase(from);
  };
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // The cases build on one another: neither the file nor the map is reset in between. M13a, for
  // instance, comes from one case and is still there when the next renames M13. Their order, and
  // the names they use up, matter when one is added.
  const Case cases[] = {
      {"insert just ahead", [&] { add("M16a"); }},
      {"insert far ahead", [&] { add("M65a"); }},
      {"insert behind", [&] { add("M11a"); }},
      {"delete just ahead", [&] { remove("M18"); }},
      {"delete far ahead", [&] { remove("M60"); }},
      {"delete behind", [&] { remove("M12"); }},
      {"move from ahead to behind", [&] { rename("M20", "M13a"); }},
      {"move from behind to ahead", [&] { rename("M13", "M21a"); }},
      {"move ahead to further ahead", [&] { rename("M22", "M66a"); }},
      {"delete the row the walk stands on", [&] { remove("M16"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Positioned on M16 by get next, so the walk has started reading ahead.
    ASSERT_EQ(block.Equal(2, KeyBuffer("M15")), B_OK);
    ASSERT_EQ(block.Next(2), B_OK);
    ASSERT_EQ(GetText(block.data, 2, 9), "M16");
    c.change();
    std::vector<std::string> met, expected;
    // Worked out after the change, and strictly after M16: an inserted M16a is expected, while M16
    // itself is not, whether or not it still exists.
    for (auto i = file.upper_bound("M16"); i != file.end(); ++i) expected.push_back(i->first);
    int16_t st;
    while ((st = keyOnly ? block.NextKey(2) : block.Next(2)) == B_OK) {
      if (keyOnly) {
        // The name comes from the key buffer, since a key-only step leaves the data buffer with
        // the record of an earlier read.
        met.push_back(GetText(block.key, 0, 9));
        continue;
      }
      met.push_back(GetText(block.data, 2, 9));
      EXPECT_EQ(GetLE32(block.data, 20), file[met.back()]) << met.back();
    }
    EXPECT_EQ(st, B_END_OF_FILE);
    EXPECT_EQ(met, expected);
    // The case that deletes M16 would leave a later one without the row it starts from. The row
    // comes back under a new number, which add() records in the map.
    if (!file.count("M16")) add("M16");
  }
  other.Close();
}

TEST_P(StoreTest, AWalkSeesWhatAnotherBlockChangesAheadAndBehind) {
  WalkWhileAnotherBlockChangesAheadAndBehind(false);
}

TEST_P(StoreTest, AKeyOnlyWalkSeesWhatAnotherBlockChangesAheadAndBehind) {
  WalkWhileAnotherBlockChangesAheadAndBehind(true);
}

// A record read from rows read ahead carries the change counter it has when it is
// handed out: changed by another block before that, it updates; after that, 80.
TEST_P(StoreTest, ARecordWalkedToAfterAnotherBlockChangedItUpdatesLaterOnesConflict) {
  std::vector<uint32_t> n = AddOfOneOwner(8);
  Block other;
  ASSERT_EQ(other.Open(path), B_OK);
  // Reads the row afresh through the given block before changing it, so this update cannot itself
  // be the one in conflict.
  auto mark = [&](Block& b, uint32_t number, uint8_t status) {
    ASSERT_EQ(b.Equal(4, NumberKey(number)), B_OK);
    std::vector<uint8_t> r = b.data;
    r[1] = status;
    ASSERT_EQ(b.Update(r, 4), B_OK);
  };
  ASSERT_EQ(block.Equal(2, KeyBuffer("SAME")), B_OK);
  ASSERT_EQ(block.Next(2), B_OK);  // n[1]; the rest may be read ahead now
  mark(other, n[3], 7);
  ASSERT_EQ(block.Next(2), B_OK);
  ASSERT_EQ(block.Next(2), B_OK);
  ASSERT_EQ(GetLE32(block.data, 20), n[3]);
  EXPECT_EQ(block.data[1], 7);  // the other's change, not the row as it was read ahead
  std::vector<uint8_t> mine = block.data;
  mine[1] = 8;
  // Goes through although the row changed after the walk began: the record was handed out after
  // that change, and nobody has touched it since.
  EXPECT_EQ(block.Update(mine, 2), B_OK);
  ASSERT_EQ(block.Next(2), B_OK);
  ASSERT_EQ(GetLE32(block.data, 20), n[4]);
  // Here the change comes after get next has handed out n[4], so the copy held by `block` is
  // outdated and its update must be refused. The last reads confirm that 9 was kept and 10 was not
  // written.
  mark(other, n[4], 9);
  mine = block.data;
  mine[1] = 10;
  EXPECT_EQ(block.Update(mine, 2), B_CONFLICT);
  ASSERT_EQ(block.Equal(4, NumberKey(n[3])), B_OK);
  EXPECT_EQ(block.data[1], 8);
  ASSERT_EQ(block.Equal(4, NumberKey(n[4])), B_OK);
  EXPECT_EQ(block.data[1], 9);
  other.Close();
}

TEST_P(StoreTest, NullBuffersAndShortKeyBuffersGiveStatuses) {
  Message m;
  m.owner = "A";
  uint32_t n = Add(m);
  std::vector<uint8_t> data(4196), key = NumberKey(n);
  uint16_t length = 4196;
  // Each line spoils one argument and leaves the others valid, so the status can be put down to
  // that argument. The last one declares three bytes for the four-byte key.
  for (uint16_t op : {B_GET_EQUAL, B_GET_GE, B_GET_FIRST}) {
    EXPECT_EQ(BTRCALL(op, block.pos, nullptr, &length, key.data(), 255, 4), B_INVALID_OPERATION);
    EXPECT_EQ(BTRCALL(op, block.pos, data.data(), nullptr, key.data(), 255, 4), B_INVALID_OPERATION);
    EXPECT_EQ(BTRCALL(op, block.pos, data.data(), &length, nullptr, 255, 4), B_INVALID_OPERATION);
    EXPECT_EQ(BTRCALL(op, block.pos, data.data(), &length, key.data(), 3, 4), B_KEY_BUFFER_TOO_SHORT);
  }
  EXPECT_EQ(BTRCALL(B_INSERT, block.pos, nullptr, &length, key.data(), 255, 4), B_INVALID_OPERATION);
  EXPECT_EQ(BTRCALL(B_INSERT, block.pos, data.data(), nullptr, key.data(), 255, 4), B_INVALID_OPERATION);
  // Gives the update a current record and the get next a position, so that the null data buffer is
  // the reason for both refusals.
  ASSERT_EQ(block.Equal(4, NumberKey(n)), B_OK);
  EXPECT_EQ(BTRCALL(B_UPDATE, block.pos, nullptr, &length, key.data(), 255, 4), B_INVALID_OPERATION);
  EXPECT_EQ(BTRCALL(B_GET_NEXT, block.pos, nullptr, &length, key.data(), 255, 4), B_INVALID_OPERATION);
  // The null key buffer leaves open without a file name. The refusal must also leave the file
  // already open in this block as it is, since the calls below go on using it.
  EXPECT_EQ(BTRCALL(B_OPEN, block.pos + 0, nullptr, &length, nullptr, 255, 1), B_INVALID_OPERATION);
  for (uint16_t op : {7, 8, 10, 11, 13, 99, 65535})
    EXPECT_EQ(BTRCALL(op, block.pos, data.data(), &length, key.data(), 255, 4), B_INVALID_OPERATION) << op;
  // Delete needs no buffers at all.
  ASSERT_EQ(block.Equal(4, NumberKey(n)), B_OK);
  EXPECT_EQ(BTRCALL(B_DELETE, block.pos, nullptr, nullptr, nullptr, 0, 4), B_OK);
  EXPECT_EQ(RecordCount(path), 0);
}

TEST_P(StoreTest, NothingStaysLockedBetweenCalls) {
  // No waiting: the exclusive lock is there at once or the test fails.
  auto exclusiveAtOnce = [&] {
    // The hold lives for one call of the lambda, because the next operation in the test needs the
    // file again. A lock left behind by the call just made would stop Take.
    ExclusiveHold hold;
    std::string error;
    bool ok = hold.Take(path, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  };
  for (int i = 0; i < 5; ++i) {
    Message m;
    m.owner = "A";
    m.text = std::string(300, 'q');
    Add(m);
    EXPECT_TRUE(exclusiveAtOnce()) << "after insert " << i;
  }
  ASSERT_EQ(block.First(2), B_OK);
  EXPECT_TRUE(exclusiveAtOnce()) << "after get first";
  ASSERT_EQ(block.Next(2, 50), B_BUFFER_TOO_SHORT);
  EXPECT_TRUE(exclusiveAtOnce()) << "after a short read";
  ASSERT_EQ(block.Equal(4, NumberKey(3)), B_OK);
  std::vector<uint8_t> r = block.data;
  // r was read from the file and still carries number 3, so the insert collides on the unique key.
  // The refusal has to give up its lock just as a successful insert does.
  EXPECT_EQ(block.Insert(r, 4), B_DUPLICATE_KEY);
  EXPECT_TRUE(exclusiveAtOnce()) << "after a refused insert";
  ASSERT_EQ(block.Equal(4, NumberKey(3)), B_OK);
  r[1] = 1;
  ASSERT_EQ(block.Update(r, 2), B_OK);
  EXPECT_TRUE(exclusiveAtOnce()) << "after update";
  EXPECT_EQ(block.GreaterOrEqual(2, KeyBuffer("Z")), B_END_OF_FILE);
  EXPECT_TRUE(exclusiveAtOnce()) << "after end of file";
}

// The change stamp (70) stays while nobody commits, and moves with a commit through this
// block, through another block and through another process; it never stands for a change.
TEST_P(StoreTest, ChangeStampMovesWithEveryCommitAndOnlyThen) {
  auto stamp = [](Block& b) {
    uint64_t value = 0;
    uint16_t length = sizeof value;
    EXPECT_EQ(BTRCALL(B_CHANGE_STAMP, b.pos, &value, &length, nullptr, 0, 0), B_OK);
    EXPECT_EQ(length, sizeof value);
    return value;
  };
  Message m;
  m.owner = "SAME";
  Add(m);
  const uint64_t first = stamp(block);
  EXPECT_EQ(stamp(block), first) << "nothing committed";
  ASSERT_EQ(block.Equal(4, NumberKey(1)), B_OK);
  EXPECT_EQ(stamp(block), first) << "a read commits nothing";

  Add(m);
  const uint64_t afterOwn = stamp(block);
  EXPECT_NE(afterOwn, first);
  Block other;
  ASSERT_EQ(other.Open(path), B_OK);
  std::vector<uint8_t> r = Encode(m);
  ASSERT_EQ(other.Insert(r, 4), B_OK);
  const uint64_t afterOther = stamp(block);
  EXPECT_NE(afterOther, afterOwn) << "another block's insert";
  other.Close();

  const pid_t child = fork();
  if (child == 0) {
    Block b;
    std::vector<uint8_t> rec = Encode(m);
    _exit(b.Open(path) == B_OK && b.Insert(rec, 4) == B_OK ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The server's notice travels after the commit: give it a moment to arrive.
  uint64_t afterChild = stamp(block);
  for (int i = 0; i < 200 && afterChild == afterOther; ++i) {
    usleep(5000);
    afterChild = stamp(block);
  }
  EXPECT_NE(afterChild, afterOther) << "another process's insert";
  EXPECT_EQ(stamp(block), afterChild);

  uint64_t value = 0;
  uint16_t shortLength = 4;
  EXPECT_EQ(BTRCALL(B_CHANGE_STAMP, block.pos, &value, &shortLength, nullptr, 0, 0), B_BUFFER_TOO_SHORT);
  EXPECT_EQ(BTRCALL(B_CHANGE_STAMP, block.pos, nullptr, &shortLength, nullptr, 0, 0), B_INVALID_OPERATION);
}

// Runs each StoreTest once per engine; the fixture passes the engine on when it creates the file.
INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::Values(Engine::Sqlite, Engine::Server),
                         EngineName);

class PositionBlock : public ::testing::TestWithParam<Engine> {};

TEST_P(PositionBlock, GarbageOrClosedBlocksGiveStatusThree) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
  std::vector<uint8_t> data(4196), key(255);
  uint16_t length = 4196;
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    uint8_t garbage[kPositionBlockSize];
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(random());
    // The remainder walks through the eight operations in turn, so 200 rounds try each of them 25
    // times on different garbage. The fixed seed keeps the garbage the same from run to run.
    uint16_t op = std::vector<uint16_t>{B_CLOSE, B_INSERT, B_UPDATE, B_DELETE, B_GET_EQUAL,
                                        B_GET_NEXT, B_GET_GE, B_GET_FIRST}[round % 8];
    EXPECT_EQ(BTRCALL(op, garbage, data.data(), &length, key.data(), 255, 4), B_FILE_NOT_OPEN);
  }
  uint8_t zero[kPositionBlockSize] = {};
  EXPECT_EQ(BTRCALL(B_GET_FIRST, zero, data.data(), &length, key.data(), 255, 4), B_FILE_NOT_OPEN);
  EXPECT_EQ(BTRCALL(B_GET_FIRST, nullptr, data.data(), &length, key.data(), 255, 4), B_FILE_NOT_OPEN);

  Block block;
  ASSERT_EQ(block.Open(path), B_OK);
  uint8_t copy[kPositionBlockSize];
  // A byte copy taken while the file is open. Once the original is closed, the copy still looks
  // like an open block, and it must be refused all the same.
  std::memcpy(copy, block.pos, sizeof copy);
  ASSERT_EQ(block.Close(), B_OK);
  EXPECT_EQ(block.Close(), B_FILE_NOT_OPEN);
  EXPECT_EQ(BTRCALL(B_GET_FIRST, copy, data.data(), &length, key.data(), 255, 4), B_FILE_NOT_OPEN);
  // A new file in the same slot does not bring the stale copy back to life.
  Block again;
  ASSERT_EQ(again.Open(path), B_OK);
  EXPECT_EQ(BTRCALL(B_GET_FIRST, copy, data.data(), &length, key.data(), 255, 4), B_FILE_NOT_OPEN);
  EXPECT_EQ(again.First(4), B_END_OF_FILE);
  // Scribbled position fields inside a valid block are refused, not followed.
  again.pos[12] = 100;  // key number
  again.pos[13] = 3;    // flags
  again.pos[14] = 250;  // encoded length
  // Just three bytes of the block were changed, so the file is still found as open; it is the
  // position that is rejected. Hence B_NO_CURRENT_RECORD and not B_FILE_NOT_OPEN.
  EXPECT_EQ(again.Next(4), B_NO_CURRENT_RECORD);
  // 200 bytes is within the allowed 101 to 4196, so the length cannot be the reason for the
  // refusal.
  std::vector<uint8_t> r(200, 0);
  EXPECT_EQ(again.Update(r, 4), B_NO_CURRENT_RECORD);
  // Opening over an open block lets go of the old file first.
  ASSERT_EQ(again.Open(path), B_OK);
  EXPECT_EQ(again.First(4), B_END_OF_FILE);
  EXPECT_EQ(again.Close(), B_OK);
}

INSTANTIATE_TEST_SUITE_P(Engines, PositionBlock, ::testing::Values(Engine::Sqlite, Engine::Server),
                         EngineName);

// Not parameterized, and the block starts out closed: each test makes its own file, or none, and
// checks what open says about it.
class OpenFailures : public ::testing::Test {
 protected:
  TempDir dir;
  Block block;
};

TEST_F(OpenFailures, MissingFilesAreNotCreated) {
  // SQLite itself would take some of these names for databases in memory and open them without any
  // file. Here each one has to count as the name of a file that does not exist.
  for (std::string name : {dir.File("NOPE.DBD"), std::string(":memory:"), std::string(""),
                           std::string("file:x.db?mode=memory"), dir.File("sub/none.dbd")}) {
    EXPECT_EQ(block.Open(name), B_FILE_NOT_FOUND) << name;
    // The word struct is needed because stat is also the name of the function called on the next
    // line.
    struct stat st {};
    EXPECT_NE(stat(name.c_str(), &st), 0) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("NOPE.DBD")));
}

TEST_F(OpenFailures, ForeignFilesAreNotRecordFiles) {
  std::string text = dir.File("TEXT.DBD");
  std::ofstream(text) << "just some text that is long enough to look like a header, or not at all";
  EXPECT_EQ(block.Open(text), B_NOT_A_RECORD_FILE);
  EXPECT_EQ(block.Open(dir.Path()), B_NOT_A_RECORD_FILE);
  std::string empty = dir.File("EMPTY.DBD");
  // Creates an empty file and closes it at once. The braces matter: with round brackets the
  // statement would declare a variable named `empty` instead.
  std::ofstream{empty};
  EXPECT_EQ(block.Open(empty), B_NOT_A_RECORD_FILE);

  // Someone else's SQLite database, and one of ours with a trigger slipped in.
  std::string other = dir.File("OTHER.DB");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE records(x); INSERT INTO records VALUES (1);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(block.Open(other), B_NOT_A_RECORD_FILE);
  std::string ours = CreateOrDie(dir, "TRIGGER.DBD", kStoreKeys);
  ASSERT_EQ(sqlite3_open(ours.c_str(), &db), SQLITE_OK);
  // The tables are left as they were created, so the trigger is the one thing that sets this file
  // apart. If it were accepted, each insert would empty the file.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER t AFTER INSERT ON records BEGIN DELETE FROM records; END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(block.Open(ours), B_NOT_A_RECORD_FILE);
  // A refused open leaves the block closed, not half open on the rejected file.
  EXPECT_EQ(block.First(4), B_FILE_NOT_OPEN);
}

TEST_F(OpenFailures, RelativeNamesAreFilesInTheWorkingDirectory) {
  std::string path = CreateOrDie(dir, "file:REL.DBD", kStoreKeys);
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  // The name starts with the prefix SQLite uses for URIs, but here it is a plain file name looked
  // up in the working directory. The checks up to the change back are EXPECTs, since an ASSERT
  // would return early and leave later tests in this process in the wrong directory.
  EXPECT_EQ(block.Open("file:REL.DBD"), B_OK);
  Message m;
  m.owner = "A";
  std::vector<uint8_t> r = Encode(m);
  EXPECT_EQ(block.Insert(r, 4), B_OK);
  EXPECT_EQ(block.Close(), B_OK);
  std::filesystem::current_path(before);
  EXPECT_EQ(RecordCount(path), 1);
}

TEST(DamagedFile, ReadsReportInsteadOfCrashingAndCheckFindsIt) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys);
  {
    Block b;
    ASSERT_EQ(b.Open(path), B_OK);
    // The 300 records hold about 135,000 bytes. The furthest noise written below ends at 4096 * 20
    // + 7 + 3000 = 84,927, so it falls inside the file and does not lengthen it.
    for (int i = 0; i < 300; ++i) {
      Message m;
      m.owner = "U" + std::to_string(i % 7);
      m.text = std::string(200 + i, 'a' + i % 26);
      std::vector<uint8_t> r = Encode(m);
      ASSERT_EQ(b.Insert(r, 4), B_OK);
    }
    b.Close();
  }
  ASSERT_TRUE(Problems(path).empty());
  // Overwrite pages in the middle of the file with noise.
  {
    // Opened for reading as well as writing, because writing alone would cut the file to nothing
    // first.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::mt19937 random(11);
    for (long at : {4096L * 3 + 100, 4096L * 10, 4096L * 20 + 7}) {
      f.seekp(at);
      for (int i = 0; i < 3000; ++i) f.put(static_cast<char>(random()));
    }
  }
  Block b;
  // Either outcome is allowed: open may already notice the damage, or it may succeed and leave it
  // to the reads. What counts is that some call reports it.
  int16_t st = b.Open(path);
  std::vector<int16_t> statuses;
  if (st == B_OK) {
    for (int key : {2, 4, 9}) {
      int16_t s = b.First(key);
      // Stops after 400 steps, more than the 300 rows there are, so damaged links that lead round
      // in a circle cannot hang the test. A short-buffer status is stepped over like a good read.
      for (int i = 0; i < 400 && (s == B_OK || s == B_BUFFER_TOO_SHORT); ++i) s = b.Next(key);
      statuses.push_back(s);
    }
    Message m;
    m.owner = "NEW";
    std::vector<uint8_t> r = Encode(m);
    statuses.push_back(b.Insert(r, 4));
    b.Close();
  } else {
    statuses.push_back(st);
  }
  bool reported = false;
  for (int16_t s : statuses) {
    // The damage may spare one key and hit another, so a clean end is accepted for any single
    // walk. `reported` then demands that at least one call noticed.
    EXPECT_TRUE(s == B_OK || s == B_END_OF_FILE || s == B_NOT_A_RECORD_FILE || s == B_IO_ERROR) << s;
    reported = reported || s == B_NOT_A_RECORD_FILE || s == B_IO_ERROR;
  }
  EXPECT_TRUE(reported);
  EXPECT_FALSE(Problems(path).empty());

  // A truncated file.
  std::filesystem::resize_file(path, 4096 * 2 + 10);
  Block t;
  st = t.Open(path);
  if (st == B_OK) {
    st = t.First(4);
    t.Close();
  }
  EXPECT_TRUE(st == B_NOT_A_RECORD_FILE || st == B_IO_ERROR) << st;
}

TEST(DamagedFile, CheckFindsKeysThatDoNotMatchTheirRecords) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  for (int i = 0; i < 3; ++i) {
    Message m;
    m.owner = "A";
    std::vector<uint8_t> r = Encode(m);
    ASSERT_EQ(b.Insert(r, 4), B_OK);
  }
  b.Close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Three separate faults: a key column that no longer matches the owner in its record, a counter
  // below the numbers in use, and a record cut to one byte. SQLite accepts all three as valid
  // data, so finding them is up to the record check.
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE records SET k2 = x'4200' WHERE id = 2;"
                         "UPDATE recman_autoinc SET last = 1;"
                         "UPDATE records SET data = x'00' WHERE id = 3;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::vector<std::string> problems = Problems(path);
  // A lower bound, as one fault may lead to more than one message. The highest number in use is
  // given as 2 and not 3, because the third record is now too short to hold its number.
  ASSERT_GE(problems.size(), 3u);
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  EXPECT_NE(all.find("record id 2: key 2"), std::string::npos) << all;
  EXPECT_NE(all.find("record id 3: length 1 outside 101..4196"), std::string::npos) << all;
  EXPECT_NE(all.find("below the highest number in use 2"), std::string::npos) << all;
}

TEST(DamagedFile, CheckFindsANegativeChangeCounterAndAMissingCounter) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  Message m;
  std::vector<uint8_t> r = Encode(m);
  ASSERT_EQ(b.Insert(r, 4), B_OK);
  b.Close();
  ASSERT_TRUE(Problems(path).empty());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE records SET changes = -1; DELETE FROM recman_autoinc;", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // The whole list is compared, so these two messages must come in this order and with no others.
  // Offset 20 is where the message number lies.
  EXPECT_EQ(Problems(path), (std::vector<std::string>{"record id 1: negative change counter",
                                                      "auto-increment counter at offset 20 missing"}));
}

// The same setup for the second layout: fixed records of 128 bytes with their number at offset 0,
// which is why reads here pass 128 and Add looks for the number at the front.
class DirectoryTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    path = CreateOrDie(dir, "ADR.DBD", kDirectoryKeys, GetParam());
    ASSERT_EQ(block.Open(path), B_OK);
  }
  void TearDown() override { block.Close(); }
  uint32_t Add(const std::string& id, const std::string& last, const std::string& phone = "") {
    std::vector<uint8_t> r = UserRecord(id, last, phone);
    EXPECT_EQ(block.Insert(r, 0), B_OK) << id;
    return GetLE32(r, 0);
  }
  TempDir dir;
  std::string path;
  Block block;
};

TEST_P(DirectoryTest, SecondUserWithTheSameIdIsRefused) {
  EXPECT_EQ(Add("ADMIN", "Administrator"), 1u);
  std::vector<uint8_t> r = UserRecord("ADMIN", "Someone");
  EXPECT_EQ(block.Insert(r, 0), B_DUPLICATE_KEY);
  EXPECT_EQ(RecordCount(path), 1);
  // Number 2 also shows that the refused insert used up no number.
  EXPECT_EQ(Add("ADMIN2", "Someone"), 2u);  // a longer id is another id
}

TEST_P(DirectoryTest, LastNamesSortWithoutCaseAndKeepInsertionOrderAmongEquals) {
  // Windows-1252: 0xFC is ü, 0xDC is Ü, 0xE9 é, 0xC9 É.
  uint32_t m1 = Add("U1", "m\xFCller");
  uint32_t adams = Add("U2", "Adams");
  // A hex escape takes in all the hex digits that follow it. It ends properly here because L is
  // not one; a name with a letter from A to F right after the escape would have to be split into
  // two literals.
  uint32_t m2 = Add("U3", "M\xDCLLER");
  uint32_t zorn = Add("U4", "Zorn");
  uint32_t zeta = Add("U5", "zeta");
  uint32_t e = Add("U6", "\xE9tienne");
  uint32_t m3 = Add("U7", "M\xFCller");
  std::vector<uint32_t> order;
  for (int16_t st = block.First(2, 128); st == B_OK; st = block.Next(2, 128))
    order.push_back(GetLE32(block.data, 0));
  // The three spellings of the name count as equal and keep their order of insertion, and zeta
  // comes before Zorn although a capital Z has the lower byte. The accented name comes last: it is
  // ordered by its byte, which lies above the plain letters, and not as an e.
  EXPECT_EQ(order, (std::vector<uint32_t>{adams, m1, m2, m3, zeta, zorn, e}));
  ASSERT_EQ(block.Equal(2, KeyBuffer("M\xDCLLER"), 128), B_OK);
  EXPECT_EQ(GetLE32(block.data, 0), m1);
  ASSERT_EQ(block.Equal(2, KeyBuffer("\xC9TIENNE"), 128), B_OK);
  EXPECT_EQ(GetLE32(block.data, 0), e);
  // Folding joins upper and lower case but not accented and plain letters, so a U does not find
  // the names with an umlaut.
  EXPECT_EQ(block.Equal(2, KeyBuffer("MULLER"), 128), B_KEY_NOT_FOUND);
  // The user-id key keeps its case.
  EXPECT_EQ(block.Equal(1, KeyBuffer("u1"), 128), B_KEY_NOT_FOUND);
  ASSERT_EQ(block.Equal(1, KeyBuffer("U1"), 128), B_OK);
}

// A last name is kept folded in its key column: the key-only read hands back the name as
// the record has it.
TEST_P(DirectoryTest, KeyOnlyReadsOfACaseFreeKeyGiveTheTrueValue) {
  // Each name also serves as the user id, which has to be unique. That works for the two spellings
  // that differ only in case, because the id key keeps case.
  for (const char* name : {"m\xFCller", "Adams", "M\xDCLLER", "zeta", "\xE9tienne"}) Add(name, name);
  for (int key : {0, 1, 2}) {
    SCOPED_TRACE("key " + std::to_string(key));
    std::vector<std::vector<uint8_t>> plain, keys;
    int16_t st;
    for (st = block.First(key, 128); st == B_OK; st = block.Next(key, 128))
      plain.push_back(std::vector<uint8_t>(block.key.begin(), block.key.begin() + 31));
    EXPECT_EQ(st, B_END_OF_FILE);
    for (st = block.FirstKey(key); st == B_OK; st = block.NextKey(key))
      keys.push_back(std::vector<uint8_t>(block.key.begin(), block.key.begin() + 31));
    EXPECT_EQ(st, B_END_OF_FILE);
    ASSERT_EQ(keys.size(), 5u);
    for (size_t i = 0; i < keys.size(); ++i) {
      // Compares no more than the key's own width: 4 bytes for the number, 9 for the user id, 31
      // for the last name. What lies behind it in the key buffer is not part of the answer.
      size_t width = key == 0 ? 4 : key == 1 ? 9 : 31;
      EXPECT_TRUE(std::equal(keys[i].begin(), keys[i].begin() + static_cast<long>(width), plain[i].begin()))
          << "row " << i;
    }
  }
  ASSERT_EQ(block.GetKey(B_GET_EQUAL, 2, KeyBuffer("MULLER")), B_KEY_NOT_FOUND);
  ASSERT_EQ(block.GetKey(B_GET_EQUAL, 2, KeyBuffer("M\xDCLLER")), B_OK);
  EXPECT_EQ(GetText(block.key, 0, 31), "m\xFCller");  // the first of the equal names, its own case
  EXPECT_EQ(block.Delete(2), B_NO_CURRENT_RECORD);
}

TEST_P(DirectoryTest, EmptyPhonesTakePartAndDeleteByAnotherKeyNumber) {
  Add("A", "Alpha", "123");
  uint32_t b = Add("B", "Beta");
  uint32_t c = Add("C", "Gamma");
  std::vector<uint32_t> order;
  for (int16_t st = block.First(3, 128); st == B_OK; st = block.Next(3, 128))
    order.push_back(GetLE32(block.data, 0));
  // Empty phones sort before 123, and the two that are equal keep their order of insertion. The
  // literal 1 is the number of A, the first row added.
  EXPECT_EQ(order, (std::vector<uint32_t>{b, c, 1}));
  // Read by key 2, delete passing key 4.
  ASSERT_EQ(block.Equal(2, KeyBuffer("beta"), 128), B_OK);
  // The delete goes by the record last read, not by the key number passed, so it removes Beta. The
  // lookup by number and the row count confirm that this row went, and no other.
  ASSERT_EQ(block.Delete(4), B_OK);
  EXPECT_EQ(block.Equal(0, NumberKey(b), 128), B_KEY_NOT_FOUND);
  EXPECT_EQ(RecordCount(path), 2);
  // Fixed records take only their one length.
  std::vector<uint8_t> r = UserRecord("D", "Delta");
  // One byte below the fixed length of 128, and then one above. Both are refused, and the row
  // count stays at 2.
  r.resize(127);
  EXPECT_EQ(block.Insert(r, 0), B_BUFFER_TOO_SHORT);
  r.resize(129);
  EXPECT_EQ(block.Insert(r, 0), B_BUFFER_TOO_SHORT);
  EXPECT_EQ(RecordCount(path), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, DirectoryTest, ::testing::Values(Engine::Sqlite, Engine::Server),
                         EngineName);

}  // namespace
