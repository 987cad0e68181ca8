// Several processes on one file: conflicts, lock waits, concurrent writers and walkers,
// and writers killed at random moments.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "recman_fixture.h"
#include "commit_byte_held.h"
#include "recman_wait.h"

using namespace recman_test;

namespace {

// Runs `body` in a child process; returns its pid. The child never returns into the test.
pid_t Spawn(const std::function<int()>& body) {
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Walkers run until told to stop: without the test they would run on for ever.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    int code = body();
    _exit(code);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class Processes : public ::testing::TestWithParam<Engine> {};

TEST_P(Processes, ConflictWhenAnotherProcessChangedOrDeletedTheRecord) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
  Block block;
  ASSERT_EQ(block.Open(path), B_OK);
  Message m;
  m.owner = "A";
  std::vector<uint8_t> r = Encode(m);
  ASSERT_EQ(block.Insert(r, 4), B_OK);
  uint32_t n = GetLE32(r, 20);
  r = Encode(m);
  ASSERT_EQ(block.Insert(r, 4), B_OK);
  uint32_t second = GetLE32(r, 20);

  ASSERT_EQ(block.Equal(4, NumberKey(n)), B_OK);
  std::vector<uint8_t> mine = block.data;
  mine[1] = 1;
  pid_t child = Spawn([&] {
    Block other;
    if (other.Open(path) != B_OK || other.Equal(4, NumberKey(n)) != B_OK) return 1;
    std::vector<uint8_t> theirs = other.data;
    theirs[1] = 2;
    return other.Update(theirs, 2) == B_OK && other.Close() == B_OK ? 0 : 2;
  });
  ASSERT_EQ(Wait(child), 0);
  EXPECT_EQ(block.Update(mine, 4), B_CONFLICT);
  ASSERT_EQ(block.Equal(4, NumberKey(n)), B_OK);
  EXPECT_EQ(block.data[1], 2);
  EXPECT_EQ(block.Update(mine, 4), B_OK);

  ASSERT_EQ(block.Equal(4, NumberKey(n)), B_OK);
  child = Spawn([&] {
    Block other;
    if (other.Open(path) != B_OK || other.Equal(4, NumberKey(n)) != B_OK) return 1;
    return other.Delete(4) == B_OK ? 0 : 2;
  });
  ASSERT_EQ(Wait(child), 0);
  EXPECT_EQ(block.Update(mine, 4), B_CONFLICT);
  EXPECT_EQ(block.Delete(4), B_CONFLICT);
  ASSERT_EQ(block.Next(4), B_OK);  // the walk goes on past the vanished record
  EXPECT_EQ(GetLE32(block.data, 20), second);
  block.Close();
}

// Another process changes the file, ahead of a walk in progress (where it may have read
// ahead) and behind it; the walk then meets exactly the rows after its position, as they
// are now. The server tells of a change by a notice that travels after the commit, so
// there the walk goes on once the notice has had time to arrive.
// A walk (of records, or of keys alone) under way while another process inserts, deletes,
// changes and renames rows ahead of its position and behind it.
void WalkWhileAnotherProcessChanges(Engine engine, bool keyOnly) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, engine);
  Block block;
  ASSERT_EQ(block.Open(path), B_OK);
  std::map<std::string, uint8_t> file;  // owner -> status byte
  for (int i = 10; i < 50; ++i) {
    Message m;
    m.owner = "M" + std::to_string(i);
    std::vector<uint8_t> r = Encode(m);
    ASSERT_EQ(block.Insert(r, 4), B_OK);
    file[m.owner] = 0;
  }
  if (keyOnly) {
    ASSERT_EQ(block.GetKey(B_GET_EQUAL, 2, KeyBuffer("M15")), B_OK);
    ASSERT_EQ(block.NextKey(2), B_OK);
  } else {
    ASSERT_EQ(block.Equal(2, KeyBuffer("M15")), B_OK);
    ASSERT_EQ(block.Next(2), B_OK);
    ASSERT_EQ(GetText(block.data, 2, 9), "M16");
  }
  ASSERT_EQ(GetText(block.key, 0, 9), "M16");

  struct Change {
    char what;  // i insert, d delete, u mark (status 5), r rename
    const char* owner;
    const char* to;
  };
  const Change changes[] = {
      {'i', "M16a", ""}, {'i', "M11a", ""}, {'i', "M60", ""},  {'d', "M18", ""},
      {'d', "M12", ""},  {'d', "M45", ""},  {'u', "M17", ""},  {'u', "M40", ""},
      {'r', "M20", "M13a"}, {'r', "M14", "M21a"},
  };
  pid_t child = Spawn([&] {
    Block other;
    if (other.Open(path) != B_OK) return 1;
    for (const Change& c : changes) {
      if (c.what == 'i') {
        Message m;
        m.owner = c.owner;
        std::vector<uint8_t> r = Encode(m);
        if (other.Insert(r, 4) != B_OK) return 2;
        continue;
      }
      if (other.Equal(2, KeyBuffer(c.owner)) != B_OK) return 3;
      if (c.what == 'd') {
        if (other.Delete(2) != B_OK) return 4;
        continue;
      }
      std::vector<uint8_t> r = other.data;
      if (c.what == 'u') r[1] = 5;
      std::fill(r.begin() + 2, r.begin() + 11, 0);
      std::string owner = c.what == 'r' ? c.to : c.owner;
      std::memcpy(&r[2], owner.data(), owner.size());
      if (other.Update(r, 2) != B_OK) return 5;
    }
    return other.Close() == B_OK ? 0 : 6;
  });
  ASSERT_EQ(Wait(child), 0);
  for (const Change& c : changes) {
    if (c.what == 'i') file[c.owner] = 0;
    if (c.what == 'd') file.erase(c.owner);
    if (c.what == 'u') file[c.owner] = 5;
    if (c.what == 'r') {
      file.erase(c.owner);
      file[c.to] = 0;
    }
  }
  if (engine == Engine::Server) std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::vector<std::string> met, expected;
  for (auto i = file.upper_bound("M16"); i != file.end(); ++i) expected.push_back(i->first);
  int16_t st;
  while ((st = keyOnly ? block.NextKey(2) : block.Next(2)) == B_OK) {
    met.push_back(GetText(block.key, 0, 9));
    if (keyOnly) continue;
    EXPECT_EQ(GetText(block.data, 2, 9), met.back());
    EXPECT_EQ(block.data[1], file[met.back()]) << met.back();
  }
  EXPECT_EQ(st, B_END_OF_FILE);
  EXPECT_EQ(met, expected);
  block.Close();
}

TEST_P(Processes, AWalkSeesWhatAnotherProcessChangedAheadAndBehind) {
  WalkWhileAnotherProcessChanges(GetParam(), false);
}

TEST_P(Processes, AKeyOnlyWalkSeesWhatAnotherProcessChangedAheadAndBehind) {
  WalkWhileAnotherProcessChanges(GetParam(), true);
}

TEST_P(Processes, LockHeldBeyondTheWaitGivesStatus85) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
  RecmanSetLockWait(300);
  Block block;
  ASSERT_EQ(block.Open(path), B_OK);
  RecmanSetLockWait(10000);
  ExclusiveHold holder;
  std::string error;
  ASSERT_TRUE(holder.Take(path, error)) << error;
  Message m;
  m.owner = "A";
  std::vector<uint8_t> r = Encode(m);
  EXPECT_EQ(block.Insert(r, 4), B_LOCKED);
  EXPECT_EQ(block.First(4), B_LOCKED);
  holder.Release();
  // Nothing of the refused insert was written; the next one goes through.
  EXPECT_EQ(RecordCount(path), 0);
  r = Encode(m);
  EXPECT_EQ(block.Insert(r, 4), B_OK);
  EXPECT_EQ(GetLE32(r, 20), 1u);
  block.Close();
}

// The writers' turn of a SQLite record file, held from outside the record manager: the
// byte its writers lock (0x40000000 + 1026), through a descriptor of the holder's own.
class TurnHold {
 public:
  bool Take(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    return fd_ >= 0 && Lock(F_WRLCK);
  }
  void Release() {
    if (fd_ < 0) return;
    Lock(F_UNLCK);
    close(fd_);
    fd_ = -1;
  }
  ~TurnHold() { Release(); }

 private:
  bool Lock(short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0x40000000 + 1026;
    l.l_len = 1;
    return fcntl(fd_, F_OFD_SETLK, &l) == 0;
  }
  int fd_ = -1;
};

// A lock given up within the wait is waited for; one kept gives 85, once the whole wait has
// passed and not much later, also when part of it went on the writers' turn.
TEST_P(Processes, TheLockWaitIsWaitedInFull) {
  struct Row {
    const char* name;
    int holdMs;  // -1: held until the call has answered
    int turnMs;  // the turn held for this long first (SQLite only), 0: not held
    int16_t status;
  };
  const Row rows[] = {{"released after 200 ms", 200, 0, B_OK},
                      {"held past the wait", -1, 0, B_LOCKED},
                      {"the turn for 800 ms, then the lock past the wait", -1, 800, B_LOCKED}};
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
  RecmanSetLockWait(1000);
  Block block;
  ASSERT_EQ(block.Open(path), B_OK);
  RecmanSetLockWait(10000);
  for (const Row& row : rows) {
    if (row.turnMs > 0 && GetParam() != Engine::Sqlite) continue;
    SCOPED_TRACE(row.name);
    ExclusiveHold holder;
    std::string error;
    ASSERT_TRUE(holder.Take(path, error)) << error;
    TurnHold turn;
    if (row.turnMs > 0) {
      ASSERT_TRUE(turn.Take(path));
    }
    std::thread release;
    if (row.holdMs >= 0 || row.turnMs > 0)
      release = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(row.turnMs));
        turn.Release();
        if (row.holdMs < 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(row.holdMs));
        holder.Release();
      });
    Message m;
    m.owner = "A";
    std::vector<uint8_t> r = Encode(m);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(block.Insert(r, 4), row.status);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (release.joinable()) release.join();
    holder.Release();
    if (row.status == B_LOCKED) {
      EXPECT_GE(waited.count(), 1000);
      // Counted from the call's start: a wait counted again from SQLite's lock would end
      // after the turn's 800 ms and another whole wait.
      EXPECT_LT(waited.count(), 1700);
    }
  }
  EXPECT_EQ(RecordCount(path), 1);
  block.Close();
}

TEST_P(Processes, AWriterThatKeepsWritingLetsAnotherHaveItsTurn) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
  std::string stop = dir.File("STOP");
  pid_t busy = Spawn([&] {
    Block b;
    if (b.Open(path) != B_OK) return 1;
    // Back to back until the other is done (bounded, should it never be).
    for (int i = 0; i < 20000 && access(stop.c_str(), F_OK) != 0; ++i) {
      Message m;
      m.owner = "BUSY";
      std::vector<uint8_t> r = Encode(m);
      if (b.Insert(r, 4) != B_OK) return 2;
    }
    return 0;
  });
  pid_t other = Spawn([&] {
    RecmanSetLockWait(3000);
    Block b;
    if (b.Open(path) != B_OK) return 1;
    for (int i = 0; i < 30; ++i) {
      Message m;
      m.owner = "OTHER";
      std::vector<uint8_t> r = Encode(m);
      int16_t st = b.Insert(r, 4);
      if (st != B_OK) return 10 + st;  // 95: no turn within 3 s
    }
    return 0;
  });
  EXPECT_EQ(Wait(other), 0);
  { std::ofstream(stop) << "done"; }
  EXPECT_EQ(Wait(busy), 0);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  int count = 0;
  for (int16_t st = b.Equal(2, KeyBuffer("OTHER")); st == B_OK && GetText(b.key, 0, 9) == "OTHER";
       st = b.Next(2))
    ++count;
  EXPECT_EQ(count, 30);
  b.Close();
}

int16_t Transaction(Block& b, uint16_t operation) {
  b.length = 0;
  return BTRCALL(operation, b.pos, nullptr, &b.length, nullptr, 0, 0);
}

std::vector<uint8_t> OwnedBy(const std::string& owner) {
  Message m;
  m.owner = owner;
  return Encode(m);
}

int CountOwned(const std::string& path, const std::string& owner) {
  Block b;
  if (b.Open(path) != B_OK) return -1;
  int count = 0;
  for (int16_t st = b.Equal(2, KeyBuffer(owner)); st == B_OK && GetText(b.key, 0, 9) == owner;
       st = b.Next(2))
    ++count;
  b.Close();
  return count;
}

// A writer kept waiting by one that holds the file (a transaction of another process, or
// of another block of this one) answers 85 once the lock wait has passed, and not much
// later; once the holder is done it writes again at once.
TEST_P(Processes, AWriterKeptWaitingPastTheLockWaitGets85AndThenWritesAgain) {
  enum class Holder { OtherProcess, OtherBlock };
  const struct {
    const char* name;
    Holder holder;
  } rows[] = {{"a transaction of another process", Holder::OtherProcess},
              {"a transaction of another block of this process", Holder::OtherBlock}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = -1;
    Block mine;
    if (row.holder == Holder::OtherProcess) {
      child = Spawn([&] {
        Block b;
        std::vector<uint8_t> r = OwnedBy("HOLDER");
        if (b.Open(path) != B_OK || Transaction(b, B_BEGIN_TRANSACTION) != B_OK || b.Insert(r, 4) != B_OK)
          return 1;
        char c = 'y';
        if (write(ready[1], &c, 1) != 1 || read(done[0], &c, 1) != 1) return 2;
        return Transaction(b, B_END_TRANSACTION) == B_OK ? 0 : 3;
      });
      char c = 0;
      ASSERT_EQ(read(ready[0], &c, 1), 1);
    } else {
      ASSERT_EQ(mine.Open(path), B_OK);
      std::vector<uint8_t> r = OwnedBy("HOLDER");
      ASSERT_EQ(Transaction(mine, B_BEGIN_TRANSACTION), B_OK);
      ASSERT_EQ(mine.Insert(r, 4), B_OK);
    }
    RecmanSetLockWait(1000);
    Block waiter;
    ASSERT_EQ(waiter.Open(path), B_OK);
    RecmanSetLockWait(10000);
    for (int attempt = 0; attempt < 2; ++attempt) {  // a wait given up is waited again
      std::vector<uint8_t> r = OwnedBy("WAITER");
      auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(waiter.Insert(r, 4), B_LOCKED);
      auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      EXPECT_GE(waited.count(), 300);
      EXPECT_LT(waited.count(), 5000) << "the wait was not bounded by the lock wait";
    }
    if (child > 0) {
      char c = 'y';
      ASSERT_EQ(write(done[1], &c, 1), 1);
      EXPECT_EQ(Wait(child), 0);
    } else {
      EXPECT_EQ(Transaction(mine, B_END_TRANSACTION), B_OK);
    }
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    std::vector<uint8_t> r = OwnedBy("WAITER");
    EXPECT_EQ(waiter.Insert(r, 4), B_OK);
    waiter.Close();
    mine.Close();
    EXPECT_EQ(CountOwned(path, "HOLDER"), 1);
    EXPECT_EQ(CountOwned(path, "WAITER"), 1);
  }
}

// Writers queued behind one that is killed in the middle of its transaction all go on:
// a holder that is gone keeps nobody waiting, and what it had not ended is not there.
TEST_P(Processes, WritersQueuedBehindAKilledHolderAllGoOn) {
  constexpr int kWaiters = 3;
  constexpr int kEach = 5;
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = Spawn([&] {
    Block b;
    std::vector<uint8_t> r = OwnedBy("HOLDER");
    if (b.Open(path) != B_OK || Transaction(b, B_BEGIN_TRANSACTION) != B_OK || b.Insert(r, 4) != B_OK)
      return 1;
    char c = 'y';
    if (write(ready[1], &c, 1) != 1) return 2;
    pause();  // killed here, holding the file
    return 3;
  });
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  std::vector<pid_t> waiters;
  for (int w = 0; w < kWaiters; ++w)
    waiters.push_back(Spawn([&, w] {
      Block b;
      if (b.Open(path) != B_OK) return 1;
      char started = 'w';
      if (write(ready[1], &started, 1) != 1) return 2;
      for (int i = 0; i < kEach; ++i) {
        std::vector<uint8_t> r = OwnedBy("W" + std::to_string(w));
        int16_t st = b.Insert(r, 4);
        if (st != B_OK) return 10 + st;  // 95: still kept waiting after 10 s
      }
      return 0;
    }));
  for (int w = 0; w < kWaiters; ++w) ASSERT_EQ(read(ready[0], &c, 1), 1);
  // Let them queue up; should one not have yet, it simply starts after the kill.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(holder, SIGKILL);
  EXPECT_EQ(Wait(holder), 128 + SIGKILL);
  for (pid_t p : waiters) EXPECT_EQ(Wait(p), 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(CountOwned(path, "HOLDER"), 0);
  for (int w = 0; w < kWaiters; ++w) EXPECT_EQ(CountOwned(path, "W" + std::to_string(w)), kEach) << w;
  std::vector<std::string> problems = Problems(path);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// Writers inserting back to back, with nothing in between, share the file: each one gets
// a good part of the turns. Counted in records, not time: they stop at a total.
TEST_P(Processes, WritersBackToBackEachGetTheirShareOfTurns) {
  constexpr int kWriters = 3;
  constexpr uint32_t kTotal = 450;
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.push_back(Spawn([&, w] {
      Block b;
      if (b.Open(path) != B_OK) return 1;
      for (;;) {
        std::vector<uint8_t> r = OwnedBy("W" + std::to_string(w));
        int16_t st = b.Insert(r, 4);
        if (st != B_OK) return 10 + st;
        if (GetLE32(r, 20) >= kTotal) return 0;  // numbers count every writer's records
      }
    }));
  for (pid_t p : writers) EXPECT_EQ(Wait(p), 0);
  int total = 0;
  for (int w = 0; w < kWriters; ++w) {
    int own = CountOwned(path, "W" + std::to_string(w));
    total += own;
    // A fair share would be a third; a writer kept waiting while others write gets far less.
    EXPECT_GE(own, static_cast<int>(kTotal) / kWriters / 3) << "W" << w << " had " << own << " turns";
  }
  EXPECT_GE(total, static_cast<int>(kTotal));
}

// The writers' gate and turn of a SQLite record file (0x40000000 + 1025, + 1026) held from
// outside the record manager, and its waiting byte (+ 1027) looked at.
class GateAndTurnHold {
 public:
  explicit GateAndTurnHold(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
  // Closed only once the test's own blocks are closed: closing drops the process's POSIX locks.
  ~GateAndTurnHold() { if (fd_ >= 0) close(fd_); }
  bool Take() { return Lock(kGate, F_WRLCK) && Lock(kTurn, F_WRLCK); }
  void Release() {
    Lock(kGate, F_UNLCK);
    Lock(kTurn, F_UNLCK);
  }
  bool Waiting() const {
    struct flock l = Byte(kWaiting, F_WRLCK);
    return fcntl(fd_, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  }

 private:
  static constexpr off_t kGate = 0x40000000 + 1025, kTurn = 0x40000000 + 1026, kWaiting = 0x40000000 + 1027;
  static struct flock Byte(off_t byte, short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = byte;
    l.l_len = 1;
    return l;
  }
  bool Lock(off_t byte, short type) {
    struct flock l = Byte(byte, type);
    return fcntl(fd_, F_OFD_SETLK, &l) == 0;
  }
  int fd_;
};

// A writer that finds another waiting for the gate lets it through first, however quickly
// it comes as the gate is let go: B waits for the gate, the gate and the turn are let go
// and at once C writes, and B's record comes first, every round. A waiter stopped
// (SIGSTOP) while it waits keeps C only a moment.
TEST(WaitingMark, AWriterThatFindsAnotherWaitingGoesBehindIt) {
  constexpr int kRounds = 20;
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Sqlite);
  int go[2], wrote[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(wrote), 0);
  pid_t b = Spawn([&] {
    for (int f : {go[1], wrote[0]}) close(f);  // the test's ends: its close ends the loop
    Block block;
    if (block.Open(path) != B_OK) return 1;
    for (char c = 0; read(go[0], &c, 1) == 1;) {
      std::vector<uint8_t> r = OwnedBy("B");
      if (block.Insert(r, 4) != B_OK) return 2;
      uint32_t number = GetLE32(r, 20);
      if (write(wrote[1], &number, sizeof number) != sizeof number) return 3;
    }
    return 0;
  });
  for (int f : {go[0], wrote[1]}) close(f);
  Block c;
  ASSERT_EQ(c.Open(path), B_OK);
  GateAndTurnHold hold(path);
  auto seenWaiting = [&] {
    for (int i = 0; i < 5000 && !hold.Waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return hold.Waiting();
  };
  int behind = 0;
  for (int round = 0; round <= kRounds; ++round) {
    bool stopped = round == kRounds;
    SCOPED_TRACE(stopped ? "a stopped waiter" : "round " + std::to_string(round));
    ASSERT_TRUE(hold.Take());
    char start = 'w';
    ASSERT_EQ(write(go[1], &start, 1), 1);
    ASSERT_TRUE(seenWaiting()) << "B did not wait for the gate";
    if (stopped) {  // stopped for sure before the gate is let go, so still waiting for it
      int status = 0;
      ASSERT_EQ(kill(b, SIGSTOP), 0);
      ASSERT_EQ(waitpid(b, &status, WUNTRACED), b);
      ASSERT_TRUE(WIFSTOPPED(status));
    }
    hold.Release();
    auto begun = std::chrono::steady_clock::now();
    std::vector<uint8_t> r = OwnedBy("C");
    ASSERT_EQ(c.Insert(r, 4), B_OK);
    auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count();
    if (stopped) {
      EXPECT_LT(tookMs, 500) << "a stopped waiter kept the writer waiting";
      ASSERT_EQ(kill(b, SIGCONT), 0);
    }
    uint32_t numberOfB = 0;
    ASSERT_EQ(read(wrote[0], &numberOfB, sizeof numberOfB), static_cast<ssize_t>(sizeof numberOfB));
    if (!stopped) behind += numberOfB < GetLE32(r, 20);
  }
  EXPECT_EQ(behind, kRounds) << "C went ahead of the waiting B in " << kRounds - behind << " of " << kRounds;
  close(go[1]);
  EXPECT_EQ(Wait(b), 0);
  close(wrote[0]);
  c.Close();
}

// While another workstation commits (it holds the commit byte, 0x40000000 + 1028), a read
// about to start waits, so that readers coming in do not keep the commit from SQLite's
// exclusive lock; it goes on as the commit ends.
TEST(CommitByte, AReadWaitsWhileAnotherWorkstationCommits) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Sqlite);
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  std::vector<uint8_t> r = OwnedBy("A");
  ASSERT_EQ(b.Insert(r, 4), B_OK);
  CommitByteHeld committer(path);
  ASSERT_TRUE(committer.held());
  std::atomic<bool> answered{false};
  int16_t status = -1;
  std::thread reader([&] {
    status = b.Equal(4, NumberKey(GetLE32(r, 20)));
    answered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(answered) << "the read went in while another workstation committed";
  committer.Release();
  reader.join();
  EXPECT_EQ(status, B_OK);
  b.Close();
}

// A crowd of readers walking as fast as they can does not keep a writer out: every write
// goes through within a short lock wait. Counted in writes that failed, not time.
TEST_P(Processes, ACrowdOfWalkersDoesNotKeepAWriterOut) {
  constexpr int kWalkers = 24;
  constexpr int kWrites = 60;
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
  {
    Block b;
    ASSERT_EQ(b.Open(path), B_OK);
    for (int i = 0; i < 300; ++i) {
      std::vector<uint8_t> r = OwnedBy("CROWD");
      ASSERT_EQ(b.Insert(r, 4), B_OK);
    }
    b.Close();
  }
  std::string stop = dir.File("STOP");
  std::vector<pid_t> walkers;
  for (int w = 0; w < kWalkers; ++w)
    walkers.push_back(Spawn([&] {
      Block b;
      if (b.Open(path) != B_OK) return 1;
      while (access(stop.c_str(), F_OK) != 0) {
        int16_t st = b.Equal(2, KeyBuffer("CROWD"));
        while (st == B_OK) st = b.Next(2);
        if (st != B_END_OF_FILE && st != B_LOCKED) return 10 + st;
      }
      return 0;
    }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the crowd gets going
  pid_t writer = Spawn([&] {
    RecmanSetLockWait(1000);
    Block b;
    if (b.Open(path) != B_OK) return 1;
    int failed = 0;
    for (int i = 0; i < kWrites; ++i) {
      std::vector<uint8_t> r = OwnedBy("WRITER");
      if (b.Insert(r, 4) != B_OK) ++failed;
    }
    return failed;  // writes that waited out the lock wait
  });
  EXPECT_EQ(Wait(writer), 0);
  { std::ofstream(stop) << "done"; }
  for (pid_t p : walkers) EXPECT_EQ(Wait(p), 0);
  EXPECT_EQ(CountOwned(path, "WRITER"), kWrites);
}

// Writes one pair the way the program sends a message: insert the outgoing copy, insert
// the incoming copy pointing at it, read the outgoing copy back, link it to its partner.
int16_t SendPair(Block& b, const std::string& sender, const std::string& recipient, int i) {
  Message out;
  out.copyType = 'O';
  out.status = 0;
  out.owner = sender;
  out.partner = recipient;
  out.day = static_cast<uint8_t>(1 + i % 28);
  out.month = static_cast<uint8_t>(1 + i % 12);
  out.hour = static_cast<uint8_t>(i % 24);
  out.subject = "pair " + std::to_string(i);
  out.text = std::string(static_cast<size_t>(i % 300), 'a' + i % 26);
  std::vector<uint8_t> r = Encode(out);
  int16_t st = b.Insert(r, 4);
  if (st != B_OK) return st;
  uint32_t outgoing = GetLE32(r, 20);
  Message in = out;
  in.copyType = 'I';
  in.status = 2;
  in.owner = recipient;
  in.partner = sender;
  in.partnerNumber = outgoing;
  r = Encode(in);
  if ((st = b.Insert(r, 4)) != B_OK) return st;
  uint32_t incoming = GetLE32(r, 20);
  if ((st = b.Equal(4, NumberKey(outgoing))) != B_OK) return st;
  std::vector<uint8_t> linked = b.data;
  PutLE(linked, 24, incoming, 4);
  return b.Update(linked, 4);
}

TEST_P(Processes, WritersAndWalkersShareOneStore) {
  // Twenty workstations on the server; on SQLite eight, as many as one host sensibly runs.
  const int kWriters = GetParam() == Engine::Server ? 20 : 8;
  constexpr int kPairs = 200;
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
  std::string stop = dir.File("STOP");
  std::vector<pid_t> writers, walkers;
  for (int w = 0; w < kWriters; ++w)
    writers.push_back(Spawn([&, w] {
      Block b;
      if (b.Open(path) != B_OK) return 1;
      for (int i = 0; i < kPairs; ++i) {
        int16_t st = SendPair(b, "W" + std::to_string(w), "R" + std::to_string(w), i);
        if (st != B_OK) return st > 0 && st < 100 ? 10 + st : 2;
      }
      return b.Close() == B_OK ? 0 : 3;
    }));
  for (int key : {4, 9, 2})
    walkers.push_back(Spawn([&, key] {
      Block b;
      if (b.Open(path) != B_OK) return 1;
      int walks = 0;
      // At least one walk, then on until the writers are done.
      while (walks == 0 || access(stop.c_str(), F_OK) != 0) {
        int16_t st = b.First(key);
        uint32_t previous = 0;
        while (st == B_OK) {
          uint32_t n = GetLE32(b.data, 20);
          if (key == 4 && n <= previous) return 4;  // numbers strictly ascending
          if (b.length < 101 || b.length > 4196) return 5;
          previous = n;
          st = b.Next(key);
        }
        if (st != B_END_OF_FILE) return 10 + st;
        ++walks;
      }
      return b.Close() == B_OK ? 0 : 3;
    }));
  // Walkers of keys alone, as the message list walks: numbers ascending by key 4, owners
  // in order by key 9. They walk far faster than the walkers of records, and without a
  // pause, so the readers press the writers hardest here.
  for (int key : {4, 9})
    walkers.push_back(Spawn([&, key] {
      Block b;
      if (b.Open(path) != B_OK) return 1;
      int walks = 0;
      while (walks == 0 || access(stop.c_str(), F_OK) != 0) {
        int16_t st = b.FirstKey(key);
        uint32_t previous = 0;
        std::string owner;
        while (st == B_OK) {
          if (key == 4) {
            uint32_t n = GetLE32(b.key, 0);
            if (n <= previous) return 4;
            previous = n;
          } else {
            std::string o = GetText(b.key, 0, 9);
            if (o < owner) return 6;
            owner = o;
          }
          st = b.NextKey(key);
        }
        if (st != B_END_OF_FILE) return 10 + st;
        ++walks;
      }
      return b.Close() == B_OK ? 0 : 3;
    }));
  // Exit codes: 10 + status of a failed call (95: a writer waited out the lock wait of
  // 10 s, i.e. did not get its turn), 1 open, 3 close.
  for (pid_t p : writers) EXPECT_EQ(Wait(p), 0);
  { std::ofstream(stop) << "done"; }
  for (pid_t p : walkers) EXPECT_EQ(Wait(p), 0);

  std::map<uint32_t, std::vector<uint8_t>> records;
  Block b;
  ASSERT_EQ(b.Open(path), B_OK);
  for (int16_t st = b.First(4); st == B_OK; st = b.Next(4)) records[GetLE32(b.data, 20)] = b.data;
  b.Close();
  ASSERT_EQ(records.size(), static_cast<size_t>(kWriters * kPairs * 2));
  std::map<std::string, int> outgoingPerSender;
  for (const auto& [number, r] : records) {
    if (r[0] != 'O') continue;
    std::string sender = GetText(r, 2, 9);
    ++outgoingPerSender[sender];
    uint32_t partner = GetLE32(r, 24);
    ASSERT_TRUE(records.count(partner)) << "outgoing " << number << " links to " << partner;
    const std::vector<uint8_t>& in = records[partner];
    EXPECT_EQ(in[0], 'I');
    EXPECT_EQ(in[1], 2);
    EXPECT_EQ(GetText(in, 2, 9), "R" + sender.substr(1));
    EXPECT_EQ(GetText(in, 11, 9), sender);
    EXPECT_EQ(GetLE32(in, 24), number);
    EXPECT_EQ(std::vector<uint8_t>(in.begin() + 28, in.end()),
              std::vector<uint8_t>(r.begin() + 28, r.end()));
  }
  EXPECT_EQ(outgoingPerSender.size(), static_cast<size_t>(kWriters));
  for (const auto& [sender, count] : outgoingPerSender) EXPECT_EQ(count, kPairs) << sender;
  std::vector<std::string> problems = Problems(path);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_P(Processes, WritersKilledAtRandomMomentsLoseNothingAcknowledged) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, GetParam());
  std::mt19937 random(2024);
  std::set<uint32_t> acknowledged;
  for (int round = 0; round < 50; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int delayUs = static_cast<int>(random() % 40000);
    pid_t writer = Spawn([&, round] {
      close(fds[0]);
      Block b;
      if (b.Open(path) != B_OK) return 1;
      for (int i = 0;; ++i) {
        Message m;
        m.owner = "K" + std::to_string(round % 5);
        m.text = std::string(static_cast<size_t>((i * 37) % 2000), 'k');
        std::vector<uint8_t> r = Encode(m);
        if (b.Insert(r, 4) != B_OK) return 2;
        uint32_t n = GetLE32(r, 20);
        // Reported only once the insert has returned 0.
        if (write(fds[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) return 3;
        if (i % 3 == 2) {  // updates and deletes in between, to be killed in those too
          if (b.Equal(4, NumberKey(n)) != B_OK) return 4;
          std::vector<uint8_t> u = b.data;
          u[1] = 1;
          if (b.Update(u, 4) != B_OK) return 5;
        }
      }
    });
    close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    kill(writer, SIGKILL);
    int code = Wait(writer);
    EXPECT_EQ(code, 128 + SIGKILL) << "round " << round;
    uint32_t n;
    while (read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) acknowledged.insert(n);
    close(fds[0]);

    std::vector<std::string> problems = Problems(path);
    ASSERT_TRUE(problems.empty()) << "round " << round << ": " << problems.front();
    Block b;
    ASSERT_EQ(b.Open(path), B_OK);
    for (uint32_t a : acknowledged) ASSERT_EQ(b.Equal(4, NumberKey(a)), B_OK) << "round " << round << " number " << a;
    b.Close();
  }
  EXPECT_FALSE(acknowledged.empty());
}

// Waits counted once per user action. The actions are marked in a child process of the
// test's own (marks last for the process), which reports what it saw on a pipe.
struct ActionReport {
  int16_t first = -1, others = -1, again = -1;  // statuses: first call, the rest, after a new mark
  long long actionMs = 0, againMs = 0;          // how long the action and the one after took
  int ticks = 0, ended = 0;                     // the wait hook's calls while waiting, and after
  int nested = -1;                              // what a call from the hook answered
};

std::atomic<int> gTicks{0}, gEnded{0}, gNested{-1};
// Counts the hook's calls; a call of the record manager from the hook must not wait.
void CountWaits(bool waiting) {
  ++(waiting ? gTicks : gEnded);
  uint8_t pos[kPositionBlockSize] = {};
  gNested = BTRCALL(B_GET_FIRST, pos, nullptr, nullptr, nullptr, 0, 0);
}

// In a child: opens `path` with a lock wait of 1 s, marks an action, makes `calls` calls of
// `call`, marks another and makes one more; the report comes back.
ActionReport RunAction(const std::string& path, int calls, const std::function<int16_t(Block&, int)>& call) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t child = Spawn([&] {
    RecmanSetLockWait(1000);
    Block b;
    if (b.Open(path) != B_OK) return 1;
    RecmanSetWaitHook(CountWaits);
    ActionReport r;
    auto start = std::chrono::steady_clock::now();
    RecmanStartAction();
    r.first = call(b, 0);
    r.others = B_OK;
    for (int i = 1; i < calls; ++i)
      if (int16_t st = call(b, i); st != B_OK) r.others = st;
    auto mid = std::chrono::steady_clock::now();
    r.ticks = gTicks;
    r.ended = gEnded;
    r.nested = gNested;
    RecmanStartAction();
    r.again = call(b, calls);
    auto end = std::chrono::steady_clock::now();
    r.actionMs = std::chrono::duration_cast<std::chrono::milliseconds>(mid - start).count();
    r.againMs = std::chrono::duration_cast<std::chrono::milliseconds>(end - mid).count();
    return write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r) ? 0 : 2;
  });
  close(fds[1]);
  ActionReport r;
  EXPECT_EQ(read(fds[0], &r, sizeof r), static_cast<ssize_t>(sizeof r));
  close(fds[0]);
  EXPECT_EQ(Wait(child), 0);
  return r;
}

// Another workstation holding the commit byte (stopped in its commit) makes every
// statement of a reader wait; a list of 20 rows painted in one action waits one lock
// wait, not 20, and the reads themselves go on (no SQLite lock is held). The wait hook is
// told every ~100 ms and once when the wait is over.
TEST(ActionWaits, AHeldCommitByteCostsOneLockWaitPerAction) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys);
  std::vector<uint32_t> numbers;
  {
    Block b;
    ASSERT_EQ(b.Open(path), B_OK);
    for (int i = 0; i < 21; ++i) {
      std::vector<uint8_t> r = OwnedBy("ROW");
      ASSERT_EQ(b.Insert(r, 4), B_OK);
      numbers.push_back(GetLE32(r, 20));
    }
  }
  CommitByteHeld committer(path);
  ASSERT_TRUE(committer.held());
  ActionReport r = RunAction(path, 20, [&](Block& b, int i) { return b.Equal(4, NumberKey(numbers[static_cast<size_t>(i)])); });
  committer.Release();
  EXPECT_EQ(r.first, B_OK);
  EXPECT_EQ(r.others, B_OK);
  EXPECT_EQ(r.again, B_OK);
  EXPECT_GE(r.actionMs, 900) << "the first read waited the lock wait";
  EXPECT_LT(r.actionMs, 2500) << "the other 19 did not wait again";
  EXPECT_GE(r.againMs, 900) << "a new action waits again";
  EXPECT_GE(r.ticks, 5);
  EXPECT_GE(r.ended, 1);
  EXPECT_EQ(r.nested, B_LOCKED) << "a call from the hook answers 85 at once";
}

// A workstation stopped (SIGSTOP) while it holds the writers' turn in its transaction keeps
// another's action of three writes one lock wait, each answering 85 (nothing written);
// once it goes on (SIGCONT) its end answers 0 and its work is there.
TEST(ActionWaits, AStoppedHolderOfTheTurnKeepsAnActionOneLockWaitAndItsWorkIsStored) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys);
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t holder = Spawn([&] {
    Block b;
    std::vector<uint8_t> r = OwnedBy("HOLDER");
    if (b.Open(path) != B_OK || Transaction(b, B_BEGIN_TRANSACTION) != B_OK || b.Insert(r, 4) != B_OK) return 1;
    char c = 'y';
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) return 2;
    return Transaction(b, B_END_TRANSACTION) == B_OK ? 0 : 3;
  });
  // The holder's ends closed here: a holder that fails gives end of file, not a wait for ever.
  for (int f : {ready[1], go[0]}) close(f);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(kill(holder, SIGSTOP), 0);
  ActionReport r = RunAction(path, 3, [](Block& b, int) {
    std::vector<uint8_t> w = OwnedBy("WAITER");
    return b.Insert(w, 4);
  });
  ASSERT_EQ(kill(holder, SIGCONT), 0);
  c = 'y';
  ASSERT_EQ(write(go[1], &c, 1), 1);
  EXPECT_EQ(Wait(holder), 0) << "the stopped holder's end answered 0";
  for (int f : {ready[0], go[1]}) close(f);
  EXPECT_EQ(r.first, B_LOCKED);
  EXPECT_EQ(r.others, B_LOCKED);
  EXPECT_EQ(r.again, B_LOCKED);
  EXPECT_GE(r.actionMs, 900);
  EXPECT_LT(r.actionMs, 2500) << "the second and third write gave up at once";
  EXPECT_GE(r.againMs, 900);
  EXPECT_LT(r.againMs, 2500);
  EXPECT_GE(r.ticks, 5);
  EXPECT_EQ(CountOwned(path, "HOLDER"), 1);
  EXPECT_EQ(CountOwned(path, "WAITER"), 0);
  EXPECT_TRUE(Problems(path).empty());
}

// On the server: a table lock held by another session keeps an action of three writes one
// lock wait; the second and third give up at once (85), and a new action waits again.
TEST(ActionWaits, AServerLockHeldCostsOneLockWaitPerAction) {
  TempDir dir;
  std::string path = CreateOrDie(dir, "STATUS.DBD", kStoreKeys, Engine::Server);
  ExclusiveHold hold;
  std::string error;
  ASSERT_TRUE(hold.Take(path, error)) << error;
  ActionReport r = RunAction(path, 3, [](Block& b, int) {
    std::vector<uint8_t> w = OwnedBy("WAITER");
    return b.Insert(w, 4);
  });
  hold.Release();
  EXPECT_EQ(r.first, B_LOCKED);
  EXPECT_EQ(r.others, B_LOCKED);
  EXPECT_EQ(r.again, B_LOCKED);
  EXPECT_GE(r.actionMs, 900);
  EXPECT_LT(r.actionMs, 2500) << "the second and third write gave up at once";
  EXPECT_GE(r.againMs, 900);
  EXPECT_LT(r.againMs, 2500);
  EXPECT_GE(r.ticks, 5) << "the hook was told while the server kept the call waiting";
  EXPECT_GE(r.ended, 1);
  EXPECT_EQ(CountOwned(path, "WAITER"), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, Processes, ::testing::Values(Engine::Sqlite, Engine::Server),
                         EngineName);

}  // namespace
