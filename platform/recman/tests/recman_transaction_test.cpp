// Transactions on one file (begin 19, end 20, abort 21): all or nothing, also when the
// process holding one is killed, on both engines.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include "recman_fixture.h"

using namespace recman_test;

namespace {

// Changes a file of 30 records inside a transaction on one block, then looks at it through other
// blocks opened on the same path, so the counts show what everyone else sees. SetUp() fills the
// file with known numbers for two owners, DeleteGone() supplies the bulk of the work, and
// Transaction() sends begin, end or abort on the block that did it. A block that has begun must
// end or abort before it can begin again, and closing it aborts.
int16_t Transaction(Block& b, uint16_t operation) {
  // These operations carry no record: the buffer is null, so a length left from an earlier read
  // must not go along with it.
  b.length = 0;
  return BTRCALL(operation, b.pos, nullptr, &b.length, nullptr, 0, 0);
}

class Transactions : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
    ASSERT_EQ(block.Open(path), B_OK);
    for (int i = 0; i < 30; ++i) {
      Message m;
      // i % 3 is 0 for 0, 3, ... 27, so 10 records belong to STAYS and 20 to GONE; the counts in
      // the tests rest on this.
      m.owner = i % 3 ? "GONE" : "STAYS";
      m.text = std::string(100, 'x');
      std::vector<uint8_t> r = Encode(m);
      ASSERT_EQ(block.Insert(r, 4), B_OK);
    }
  }
  void TearDown() override { block.Close(); }

  // Deletes every record of GONE through `b`, inside whatever transaction `b` holds.
  int DeleteGone(Block& b) {
    int deleted = 0;
    // Next(2) must carry on from the place of the record just deleted. Key 2 runs on into the next
    // owner, such as STAYS, so the owner is compared as well as the status.
    for (int16_t st = b.Equal(2, KeyBuffer("GONE")); st == B_OK && GetText(b.data, 2, 9) == "GONE";
         st = b.Next(2)) {
      EXPECT_EQ(b.Delete(4), B_OK);
      ++deleted;
    }
    return deleted;
  }
  long long Owned(const std::string& owner) {
    Block reader;
    EXPECT_EQ(reader.Open(path), B_OK);
    long long n = 0;
    for (int16_t st = reader.Equal(2, KeyBuffer(owner)); st == B_OK && GetText(reader.data, 2, 9) == owner;
         st = reader.Next(2))
      ++n;
    reader.Close();
    return n;
  }

  TempDir dir;
  std::string path;
  Block block;
};

TEST_P(Transactions, EndKeepsEverythingAndAbortNothing) {
  ASSERT_EQ(Transaction(block, B_BEGIN_TRANSACTION), B_OK);
  EXPECT_EQ(DeleteGone(block), 20);
  Message m;
  m.owner = "NEW";
  std::vector<uint8_t> r = Encode(m);
  ASSERT_EQ(block.Insert(r, 4), B_OK);
  EXPECT_EQ(Owned("GONE"), 20) << "nobody else sees the work before the end";
  // Both kinds of change have to go: with the 20 deletes and the one insert kept there would be 11
  // records, not 30.
  ASSERT_EQ(Transaction(block, B_ABORT_TRANSACTION), B_OK);
  EXPECT_EQ(Owned("GONE"), 20);
  EXPECT_EQ(Owned("NEW"), 0);
  EXPECT_EQ(RecordCount(path), 30);

  ASSERT_EQ(Transaction(block, B_BEGIN_TRANSACTION), B_OK);
  EXPECT_EQ(DeleteGone(block), 20);
  ASSERT_EQ(Transaction(block, B_END_TRANSACTION), B_OK);
  EXPECT_EQ(Owned("GONE"), 0);
  EXPECT_EQ(Owned("STAYS"), 10);
  EXPECT_TRUE(Problems(path).empty());
}

TEST_P(Transactions, StatusesOutOfTurnAndAFailedCallInsideTakesBackOnlyItself) {
  EXPECT_EQ(Transaction(block, B_END_TRANSACTION), B_NO_TRANSACTION);
  EXPECT_EQ(Transaction(block, B_ABORT_TRANSACTION), B_NO_TRANSACTION);
  ASSERT_EQ(Transaction(block, B_BEGIN_TRANSACTION), B_OK);
  EXPECT_EQ(Transaction(block, B_BEGIN_TRANSACTION), B_TRANSACTION_ACTIVE);
  ASSERT_EQ(block.Equal(2, KeyBuffer("STAYS")), B_OK);
  std::vector<uint8_t> duplicate = block.data;  // its number is taken: 5, nothing written
  // The refused insert must leave the transaction open, so that the 20 deletes after it are still
  // kept by the end.
  EXPECT_EQ(block.Insert(duplicate, 4), B_DUPLICATE_KEY);
  EXPECT_EQ(DeleteGone(block), 20);
  ASSERT_EQ(Transaction(block, B_END_TRANSACTION), B_OK);
  EXPECT_EQ(Transaction(block, B_END_TRANSACTION), B_NO_TRANSACTION);
  EXPECT_EQ(RecordCount(path), 10);
  // A block closed inside a transaction takes it back.
  Block other;
  ASSERT_EQ(other.Open(path), B_OK);
  ASSERT_EQ(Transaction(other, B_BEGIN_TRANSACTION), B_OK);
  ASSERT_EQ(other.First(4), B_OK);
  ASSERT_EQ(other.Delete(4), B_OK);
  ASSERT_EQ(other.Close(), B_OK);
  EXPECT_EQ(RecordCount(path), 10);
  EXPECT_EQ(Transaction(other, B_BEGIN_TRANSACTION), B_FILE_NOT_OPEN);
}

// Inside a transaction, an update that would give the number key a taken value answers 5
// and takes back only itself, and numbers handed out go on from the counter, also past a
// number given: the end keeps the rest, and the file goes on counting after them.
TEST_P(Transactions, AnUpdateTakingATakenNumberFailsAloneAndNumbersGoOnInside) {
  ASSERT_EQ(Transaction(block, B_BEGIN_TRANSACTION), B_OK);
  ASSERT_EQ(block.Equal(4, NumberKey(2)), B_OK);
  std::vector<uint8_t> changed = block.data;
  PutLE(changed, 20, 1, 4);
  changed[36] = 'X';
  EXPECT_EQ(block.Update(changed, 4), B_DUPLICATE_KEY);
  changed = block.data;
  changed[36] = 'Y';
  EXPECT_EQ(block.Update(changed, 4), B_OK) << "the transaction goes on";
  Message m;
  m.owner = "NEW";
  std::vector<uint8_t> r = Encode(m);
  ASSERT_EQ(block.Insert(r, 4), B_OK);
  EXPECT_EQ(GetLE32(r, 20), 31u);
  m.number = 40;
  r = Encode(m);
  ASSERT_EQ(block.Insert(r, 4), B_OK);
  m.number = 0;
  r = Encode(m);
  ASSERT_EQ(block.Insert(r, 4), B_OK);
  EXPECT_EQ(GetLE32(r, 20), 41u);
  ASSERT_EQ(Transaction(block, B_END_TRANSACTION), B_OK);
  EXPECT_EQ(Owned("NEW"), 3);
  ASSERT_EQ(block.Equal(4, NumberKey(2)), B_OK);
  EXPECT_EQ(block.data[36], 'Y');
  r = Encode(m);
  ASSERT_EQ(block.Insert(r, 4), B_OK);
  EXPECT_EQ(GetLE32(r, 20), 42u) << "the counter moved with the transaction's numbers";
  EXPECT_TRUE(Problems(path).empty());
}

TEST_P(Transactions, AnotherBlockOfTheProcessStaysOutside) {
  // The same file through a second block (on the server: the same session) while the
  // first holds a transaction: its reads see the file as committed.
  Block reader;
  ASSERT_EQ(reader.Open(path), B_OK);
  ASSERT_EQ(Transaction(block, B_BEGIN_TRANSACTION), B_OK);
  EXPECT_EQ(DeleteGone(block), 20);
  int seen = 0;
  for (int16_t st = reader.First(4); st == B_OK; st = reader.Next(4)) ++seen;
  EXPECT_EQ(seen, 30);
  ASSERT_EQ(Transaction(block, B_ABORT_TRANSACTION), B_OK);
  reader.Close();
  EXPECT_EQ(RecordCount(path), 30);
}

TEST_P(Transactions, AKilledHolderLeavesEverythingAsBefore) {
  // An open SQLite or server connection must not be carried across fork(), so the parent closes
  // its block first and the child opens its own.
  block.Close();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Block b;
    if (b.Open(path) != B_OK || Transaction(b, B_BEGIN_TRANSACTION) != B_OK) _exit(1);
    int deleted = 0;
    for (int16_t st = b.Equal(2, KeyBuffer("GONE")); st == B_OK && deleted < 12; st = b.Next(2))
      if (b.Delete(4) == B_OK) ++deleted;
    // The byte tells the parent that 12 of the 20 are deleted and the transaction is still open,
    // so the kill lands inside it.
    char c = deleted == 12 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();  // killed here, halfway through
    _exit(0);
  }
  // With the parent's write end closed, read() returns 0 if the child exits early; otherwise it
  // would wait forever.
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  EXPECT_EQ(c, 'y');
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(Owned("GONE"), 20);
  EXPECT_EQ(RecordCount(path), 30);
  EXPECT_TRUE(Problems(path).empty());
  ASSERT_EQ(block.Open(path), B_OK);  // for TearDown
}

INSTANTIATE_TEST_SUITE_P(Engines, Transactions, ::testing::Values(Engine::Sqlite, Engine::Server),
                         EngineName);

}  // namespace
