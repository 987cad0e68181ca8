// The SQLite engine. Each call of the core is one SQLite transaction on the file's own
// connection; nothing (no transaction, no statement) stays open between calls, so any
// number of workstations can hold the same file. The one exception is the caller's
// transaction on the file, which holds the write lock until it ends.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recman.h"
#include "recman_engine.h"
#include "recman_filesystem.h"
#include "recman_header_map.h"
#include "recman_schema.h"
#include "recman_sqlite.h"
#include "recman_sqlite_words.h"
#include "recman_wait.h"

namespace recman {

namespace {

// Writers queue for their turn in the kernel rather than polling SQLite's write lock,
// which goes to whoever asks at the right moment. Bytes far past SQLite's own lock bytes
// (0x40000000 to +511), locked with open-file-description locks through the block's
// second descriptor, so that two blocks of one process take turns too and closing
// another descriptor of the file drops none of them:
// - the turn: held from before BEGIN IMMEDIATE to after the commit or rollback, so one
//   writer at a time contends for SQLite's locks (with readers only);
// - the gate: taken before the turn and let go once the turn is had, so only the next
//   in line waits on the turn and a writer that gives the turn back cannot take it
//   again ahead of the others;
// - waiting: a shared lock held while waiting for the gate; a writer that sees it held
//   by others goes to the back rather than through a gate that is free for a moment: it
//   leaves the free gate to them until one of them has it (20 ms at most, should a waiter
//   be stopped), then queues for it.
// A process that dies drops its locks with its descriptors, so nobody waits for a
// workstation that is gone.
constexpr off_t kGateByte = 0x40000000 + 1025;
constexpr off_t kTurnByte = 0x40000000 + 1026;
constexpr off_t kWaitingByte = 0x40000000 + 1027;
// Held by the holder of the turn while it commits: a reader about to start a statement
// waits for the commit to end rather than crowd SQLite's pending byte meanwhile.
constexpr off_t kCommitByte = 0x40000000 + 1028;

// A thread cancelled in a lock wait unwinds without AddressSanitizer clearing the marks
// of its frames, which it then reports when the thread ends; the frames that can be on
// a cancelled thread's stack carry none.
#if defined(__SANITIZE_ADDRESS__)
#define RECMAN_NO_STACK_MARKS __attribute__((no_sanitize_address))
#else
#define RECMAN_NO_STACK_MARKS
#endif

// `wait`: block until the lock is had (the kernel queues the waiters).
RECMAN_NO_STACK_MARKS bool LockByte(int fd, off_t byte, short type, bool wait) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = byte;
  l.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool HeldByOthers(int fd, off_t byte) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = byte;
  l.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

bool Taken(int error) { return error == EAGAIN || error == EACCES; }

// The turn of one block. A blocking lock has no timeout, so a wait that may last is made
// by a thread of the block's own while the caller waits for it up to the lock wait; a
// wait given up ends that thread (its `fcntl` is a cancellation point), and it is made
// anew next time. No signal handler: the program's own signals are left alone.
class WriterTurn {
 public:
  enum class Took { Yes, TimedOut, Unavailable };

  explicit WriterTurn(int fd) : fd_(fd), owner_(getpid()) {}
  ~WriterTurn() {
    if (owner_ != getpid()) return;  // a forked child has no such thread
    Stop();
    Give();
    if (fd_ >= 0) LetGo();
  }
  WriterTurn(const WriterTurn&) = delete;
  WriterTurn& operator=(const WriterTurn&) = delete;

  bool Held() const { return held_; }

  // Unavailable: the file takes no locks of this kind; SQLite's own locks still hold.
  // `deadline` is asked for only when a wait begins.
  Took Take(const std::function<WaitClock::time_point()>& deadline) {
    if (held_) return Took::Yes;
    if (fd_ < 0) return Took::Unavailable;
    if (HeldByOthers(fd_, kWaitingByte)) LetWaitersThrough(deadline);
    bool gate = false;
    if (!HeldByOthers(fd_, kWaitingByte)) {
      gate = LockByte(fd_, kGateByte, F_WRLCK, false);
      if (!gate && !Taken(errno)) return Unusable();
    }
    if (!gate) {
      Took t = InThread(Request::Gate, deadline);
      if (t != Took::Yes) return t;
    }
    // Next in line: the kernel wakes the thread as the turn is given back.
    if (!LockByte(fd_, kTurnByte, F_WRLCK, false)) {
      if (!Taken(errno)) return Unusable();
      Took t = InThread(Request::Turn, deadline);
      if (t != Took::Yes) return t;
    }
    LockByte(fd_, kGateByte, F_UNLCK, false);
    held_ = true;
    return Took::Yes;
  }

  void Give() {
    if (!held_) return;
    held_ = false;
    LockByte(fd_, kTurnByte, F_UNLCK, false);
  }

 private:
  enum class Request { None, Gate, Turn };

  void LetGo() {
    for (off_t byte : {kWaitingByte, kTurnByte, kGateByte, kCommitByte}) LockByte(fd_, byte, F_UNLCK, false);
  }
  Took Unusable() {
    LetGo();
    return Took::Unavailable;
  }

  // Others wait for the gate: while it is free (for a moment, as it changes hands) it is
  // left to them, until one of them has it. A waiter that is stopped never takes it, so
  // this lasts a short while at most, then this writer queues with them.
  void LetWaitersThrough(const std::function<WaitClock::time_point()>& deadline) {
    auto until = std::min(deadline(), WaitClock::now() + std::chrono::milliseconds(20));
    while (WaitClock::now() < until && HeldByOthers(fd_, kWaitingByte) && !HeldByOthers(fd_, kGateByte))
      std::this_thread::sleep_for(std::chrono::microseconds(50 + rand_r(&jitter_) % 50));
  }

  // Has the thread wait for the gate or the turn, until `deadline` at most.
  Took InThread(Request request, const std::function<WaitClock::time_point()>& until) {
    WaitClock::time_point deadline = until();
    auto started = WaitClock::now();
    if (started >= deadline) {  // the action's lock wait is used up
      LetGo();
      return Took::TimedOut;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!running_) {
      if (pthread_create(&thread_, nullptr, Run, this) != 0) {
        lock.unlock();
        return Unusable();
      }
      running_ = true;
    }
    request_ = request;
    done_ = false;
    wake_.notify_all();
    for (;;) {
      auto slice = std::min(deadline, WaitClock::now() + std::chrono::milliseconds(100));
      if (wake_.wait_until(lock, slice, [this] { return done_; })) {
        if (ok_) return Took::Yes;
        lock.unlock();
        return Unusable();
      }
      if (WaitClock::now() >= deadline) break;
      lock.unlock();
      WaitTick(started);
      lock.lock();
    }
    lock.unlock();
    Stop();  // the thread ends wherever it is; what it may have taken is let go
    LetGo();
    return Took::TimedOut;
  }

  RECMAN_NO_STACK_MARKS static void* Run(void* self) {
    WriterTurn* t = static_cast<WriterTurn*>(self);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    for (;;) {
      Request request;
      {
        std::unique_lock<std::mutex> lock(t->mutex_);
        t->wake_.wait(lock, [t] { return t->request_ != Request::None || t->stop_; });
        if (t->stop_) return nullptr;
        request = t->request_;
        t->request_ = Request::None;
      }
      bool ok = true;
      if (request == Request::Gate) ok = LockByte(t->fd_, kWaitingByte, F_RDLCK, false);
      // Only here may the thread be ended: it holds nothing of its own in this stretch.
      pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
      ok = ok && LockByte(t->fd_, request == Request::Gate ? kGateByte : kTurnByte, F_WRLCK, true);
      pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
      if (request == Request::Gate) LockByte(t->fd_, kWaitingByte, F_UNLCK, false);
      std::lock_guard<std::mutex> lock(t->mutex_);
      t->ok_ = ok;
      t->done_ = true;
      t->wake_.notify_all();
    }
  }

  // Ends the thread: cancelled if it waits on a lock, told to stop if it is idle.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!running_) return;
      stop_ = true;
      wake_.notify_all();
    }
    pthread_cancel(thread_);
    pthread_join(thread_, nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    stop_ = false;
    request_ = Request::None;
  }

  int fd_;
  pid_t owner_;
  unsigned jitter_ = static_cast<unsigned>(getpid());
  bool held_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  pthread_t thread_{};
  bool running_ = false;
  bool stop_ = false;
  Request request_ = Request::None;
  bool done_ = false;
  bool ok_ = false;
};

bool Prepare(sqlite3* db, const std::string& sql, sqlite3_stmt** s) {
  return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, s, nullptr) ==
         SQLITE_OK;
}

int16_t Step(sqlite3_stmt* s) {
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? static_cast<int16_t>(B_OK) : StatusFor(rc);
}

struct ReadStatements {
  sqlite3_stmt* equal = nullptr;
  sqlite3_stmt* ge = nullptr;
  sqlite3_stmt* first = nullptr;
  sqlite3_stmt* next = nullptr;  // up to ?3 entries strictly after (?1, ?2)
  sqlite3_stmt* equalAfter = nullptr;  // the same, in two parts: equal to ?1 after ?2,
  sqlite3_stmt* greater = nullptr;     // then greater than ?1

  bool Prepare(sqlite3* db, const ReadSql& sql) {
    return recman::Prepare(db, sql.equal, &equal) && recman::Prepare(db, sql.ge, &ge) &&
           recman::Prepare(db, sql.first, &first) && recman::Prepare(db, sql.next, &next) &&
           recman::Prepare(db, sql.equalAfter, &equalAfter) && recman::Prepare(db, sql.greater, &greater);
  }
  void Finalize() {
    for (sqlite3_stmt* s : {equal, ge, first, next, equalAfter, greater}) sqlite3_finalize(s);
  }
};

struct KeyStatements {
  ReadStatements rows;
  ReadStatements keys;  // key-only reads, from the index alone
};

// The database header from the write version (byte 18) to the end of the file change
// counter (byte 27). In a rollback-journal file every commit, by any connection, changes
// the counter; versions other than 1 (WAL) would not, so they never count as unchanged.
constexpr off_t kHeaderFrom = 18;
constexpr size_t kHeaderBytes = 10;

// Rows read ahead of a walk, in one read transaction: get next serves them while the
// file shows no commit since. Batches grow, so a short walk reads little past its end.
constexpr size_t kFirstBatch = 16;
constexpr size_t kLastBatch = 512;
constexpr size_t kLastKeyBatch = 2048;  // key-only rows are small: fewer statements a walk
constexpr size_t kBatchBytes = 1 << 20;

struct ReadAhead {
  struct Row {
    int64_t id;
    int64_t changes;
    size_t at;  // its record, then its key columns, in `bytes`; their lengths in `lengths`
  };
  bool valid = false;
  size_t key = 0;       // the key walked, in layout order
  bool keyOnly = false;  // rows of the key's column alone (no record, no counter)
  size_t served = 0;    // rows handed out so far
  bool complete = false;  // the batch reached the end of the key
  size_t batch = kFirstBatch;
  uint8_t header[kHeaderBytes] = {};
  std::vector<Row> rows;
  std::vector<size_t> lengths;
  std::vector<uint8_t> bytes;

  void Drop() {
    valid = false;
    batch = kFirstBatch;
  }
  // Empties the rows for a new batch of key `k`'s rows or of its column alone.
  void Refill(size_t k, bool ofKeysOnly) {
    rows.clear();
    lengths.clear();
    bytes.clear();
    key = k;
    keyOnly = ofKeysOnly;
  }
};

class SqliteEngine final : public FileEngine {
 public:
  ~SqliteEngine() override {
    for (KeyStatements& k : keys_) {
      k.rows.Finalize();
      k.keys.Finalize();
    }
    words_.Finalize();
    for (sqlite3_stmt* s : {begin_, beginRead_, commit_, rollback_, savepoint_, release_, rollbackTo_, insert_,
                            update_, remove_, changesOf_, counterGet_, counterSet_, schemaVersion_})
      sqlite3_finalize(s);
    sqlite3_close(db_);  // a transaction left open by the caller is rolled back here
    turn_.reset();
    if (turnFd_ >= 0) close(turnFd_);
  }

  int16_t Open(const std::string& path) {
    std::string error;
    int16_t st = OpenDatabase(path, &db_, error);
    if (st != B_OK) return st;
    lockWaitMs_ = LockWaitMs();
    jitter_ = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(reinterpret_cast<uintptr_t>(this));
    sqlite3_busy_handler(db_, BusyWait, this);
    // For the writers' turn and the header reads of walks. Closing it would drop this
    // process's SQLite locks on the file too, but it is closed with the file, when no
    // call holds any.
    turnFd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    turn_ = std::make_unique<WriterTurn>(turnFd_);
    if (turnFd_ >= 0) sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, StatementStarts, this);
    // Where every workstation shares this host's page cache, a load from the mapped header
    // reads what `pread` would. A network file system caches pages per host: `pread` there.
    if (turnFd_ >= 0 && RecmanRecordFileSystem(path).sharing == RecmanSharing::Local) headerMap_.Map(turnFd_);
    // The version first: a key added between the two reads is then followed at the first write.
    if (!Prepare(db_, "PRAGMA schema_version", &schemaVersion_)) return B_NOT_A_RECORD_FILE;
    if ((st = SchemaVersion(schema_)) != B_OK) return st;
    st = LoadLayout(db_, layout_, error);
    if (st != B_OK) return st;
    if (!layout_.texts.empty() && !words_.Prepare(db_)) return B_NOT_A_RECORD_FILE;
    keys_.resize(layout_.keys.size());
    for (size_t i = 0; i < layout_.keys.size(); ++i) {
      if (!keys_[i].rows.Prepare(db_, SqliteReadSql(layout_, layout_.keys[i], false)) ||
          !keys_[i].keys.Prepare(db_, SqliteReadSql(layout_, layout_.keys[i], true)))
        return B_NOT_A_RECORD_FILE;
    }
    if (!Prepare(db_, "BEGIN IMMEDIATE", &begin_) || !Prepare(db_, "BEGIN", &beginRead_) ||
        !Prepare(db_, "COMMIT", &commit_) ||
        !Prepare(db_, "ROLLBACK", &rollback_) || !Prepare(db_, "SAVEPOINT recman_call", &savepoint_) ||
        !Prepare(db_, "RELEASE recman_call", &release_) ||
        !Prepare(db_, "ROLLBACK TO recman_call", &rollbackTo_) || !PrepareWrites() ||
        !Prepare(db_, "DELETE FROM records WHERE id = ?1", &remove_) ||
        !Prepare(db_, "SELECT changes FROM records WHERE id = ?1", &changesOf_) ||
        !Prepare(db_, "SELECT last FROM recman_autoinc WHERE offset = ?1", &counterGet_) ||
        !Prepare(db_, "UPDATE recman_autoinc SET last = ?2 WHERE offset = ?1", &counterSet_))
      return B_NOT_A_RECORD_FILE;
    return B_OK;
  }

  const FileLayout& Layout() const override { return layout_; }
  int16_t Ready() override { return B_OK; }

  int16_t Begin(bool) override {
    ahead_.Drop();  // what this connection writes is not in the batch
    if (transaction_) return Step(savepoint_);
    int16_t st = TakeWriteLock();
    if (st != B_OK) Rollback();
    return st;
  }
  int16_t Commit() override {
    if (transaction_) return Step(release_);
    int16_t st = CommitWrite();
    if (st != B_OK) Rollback();
    turn_->Give();
    return st;
  }
  void Rollback() override {
    ahead_.Drop();  // a batch read inside the caller's transaction may hold what it took back
    if (!sqlite3_get_autocommit(db_)) {
      if (transaction_) {
        Step(rollbackTo_);
        Step(release_);
        return;
      }
      Step(rollback_);
    }
    if (!transaction_) turn_->Give();
  }

  int16_t Seek(const KeyDef& key, recman::Seek seek, const uint8_t* value, size_t length,
               int64_t afterId, int16_t notFound, bool keyOnly, FoundRow& row) override {
    size_t k = static_cast<size_t>(&key - layout_.keys.data());
    if (seek == Seek::After) return Next(k, value, length, afterId, notFound, keyOnly, row);
    ahead_.Drop();  // a new start: get next reads ahead from here
    const ReadStatements& rs = keyOnly ? keys_[k].keys : keys_[k].rows;
    sqlite3_stmt* s = seek == Seek::Equal ? rs.equal : seek == Seek::AtOrAfter ? rs.ge : rs.first;
    if (seek != Seek::First) sqlite3_bind_blob(s, 1, value, static_cast<int>(length), SQLITE_STATIC);
    int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) {
      sqlite3_reset(s);
      return rc == SQLITE_DONE ? notFound : StatusFor(rc);
    }
    // The row is copied out: the statement is reset at once, so that no read
    // transaction stays open after the call.
    ahead_.Refill(k, keyOnly);
    CopyRow(s);
    sqlite3_reset(s);
    Serve(0, row);
    return B_OK;
  }

  int16_t Insert(const std::vector<uint8_t>& record, const EncodedKeys& keys, int64_t& id) override {
    sqlite3_bind_blob(insert_, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    BindKeys(insert_, keys, record);
    int16_t st = Step(insert_);
    if (st != B_OK) return st;
    id = sqlite3_last_insert_rowid(db_);
    if (words_.Prepared()) return words_.Insert(id, RecordWords(layout_, record.data(), record.size()));
    return B_OK;
  }

  int16_t Update(int64_t id, int64_t changes, const std::vector<uint8_t>& record,
                 const EncodedKeys& keys, int64_t& now) override {
    int16_t st = Unchanged(id, changes);
    if (st != B_OK) return st;
    sqlite3_bind_blob(update_, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    BindKeys(update_, keys, record);
    sqlite3_bind_int64(update_, static_cast<int>(keys.keys.size() + added_.size()) + 2, id);
    if ((st = Step(update_)) != B_OK) return st;
    now = changes + 1;
    if (words_.Prepared()) return words_.Update(id, RecordWords(layout_, record.data(), record.size()));
    return B_OK;
  }

  int16_t Delete(int64_t id, int64_t changes) override {
    int16_t st = Unchanged(id, changes);
    if (st != B_OK) return st;
    sqlite3_bind_int64(remove_, 1, id);
    if ((st = Step(remove_)) != B_OK) return st;
    return words_.Prepared() ? words_.Delete(id) : static_cast<int16_t>(B_OK);
  }

  int16_t NextNumber(const AutoIncField& a, uint64_t& number) override {
    uint64_t last = 0;
    int16_t st = Counter(a, last);
    if (st != B_OK) return st;
    if (last >= MaxFor(a.length)) return B_DUPLICATE_KEY;  // numbers used up
    number = last + 1;
    return SetCounter(a, number);
  }

  int16_t RaiseCounter(const AutoIncField& a, uint64_t number) override {
    uint64_t last = 0;
    int16_t st = Counter(a, last);
    if (st != B_OK || number <= last) return st;
    return SetCounter(a, number);
  }

  int16_t BeginTransaction() override {
    if (transaction_) return B_TRANSACTION_ACTIVE;
    ahead_.Drop();
    // The write lock from the start: a transaction that found it taken only at its first
    // write could fail halfway.
    int16_t st = TakeWriteLock();
    if (st != B_OK) {
      Rollback();
      return st;
    }
    transaction_ = true;
    return B_OK;
  }

  int16_t EndTransaction() override {
    if (!transaction_) return B_NO_TRANSACTION;
    transaction_ = false;
    ahead_.Drop();
    // SQLite itself ends a transaction that a failed write (a full disk) spoilt.
    int16_t st = sqlite3_get_autocommit(db_) ? static_cast<int16_t>(B_IO_ERROR) : CommitWrite();
    if (st != B_OK) Rollback();
    turn_->Give();
    return st;
  }

  int16_t AbortTransaction() override {
    if (!transaction_) return B_NO_TRANSACTION;
    transaction_ = false;
    Rollback();
    return B_OK;
  }

  int16_t TextState(bool& present, uint64_t& built, uint64_t& total) override {
    built = total = 0;
    int16_t st = StartRead();
    if (st == B_OK) {
      present = words_.Prepared();
      if (present) st = words_.Marks(built, total);
    }
    EndRead();
    return st;
  }

  int16_t FindText(const std::vector<std::string>& words, const KeyDef& equal, const uint8_t* value,
                   size_t length, const KeyDef& result, bool withRecords,
                   std::vector<TextMatch>& found) override {
    found.clear();
    int16_t st = StartRead();
    if (st == B_OK) st = Find(words, equal, value, length, result, withRecords, found);
    EndRead();
    return st;
  }

  int16_t MatchText(const std::vector<std::string>& words, const KeyDef& result,
                    const std::vector<std::vector<uint8_t>>& candidates, std::vector<size_t>& matched) override {
    matched.clear();
    int16_t st = StartRead();
    if (st == B_OK) st = Match(words, result, candidates, matched);
    EndRead();
    return st;
  }

  int16_t AddTextIndex(const std::vector<TextField>& texts) override {
    if (transaction_) return B_TRANSACTION_ACTIVE;
    ahead_.Drop();
    int16_t st = TakeWriteLock();
    if (st != B_OK) return st;
    if (!layout_.texts.empty()) {
      Rollback();
      return B_FILE_EXISTS;
    }
    std::string sql = CreateWordsSql() + ";";
    for (const TextField& t : texts)
      sql += "INSERT INTO recman_file(name, value) VALUES ('" + TextRowName(t) + "', " + std::to_string(t.length) + ");";
    sql += std::string("INSERT INTO recman_file(name, value) VALUES ('") + kTextBuilt + "', 0);" +
           "INSERT INTO recman_file(name, value) SELECT '" + kTextHighest +
           "', coalesce(max(id), 0) FROM records;";
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      Rollback();
      return StatusFor(rc);
    }
    if ((st = CommitWrite()) != B_OK) {
      Rollback();
      return st;
    }
    turn_->Give();
    // Written; the next write finds the new tables by the schema cookie and keeps them.
    return B_OK;
  }

  int16_t BuildTextIndex(uint64_t& built, uint64_t& total) override {
    if (transaction_) return B_TRANSACTION_ACTIVE;
    ahead_.Drop();
    int16_t st = TakeWriteLock();
    if (st != B_OK) return st;
    if (!words_.Prepared()) {
      Rollback();
      return B_TEXT_INDEX_INCOMPLETE;
    }
    if ((st = words_.Marks(built, total)) != B_OK || built >= total) {
      Rollback();
      return st;
    }
    // Records written since the index was added have their words already (an update
    // of one of them wrote them): each is written again from its record.
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT id, data FROM records WHERE id > ?1 AND id <= ?2 ORDER BY id", -1, &q,
                           nullptr) != SQLITE_OK) {
      Rollback();
      return B_NOT_A_RECORD_FILE;
    }
    sqlite3_bind_int64(q, 1, static_cast<sqlite3_int64>(built));
    sqlite3_bind_int64(q, 2, static_cast<sqlite3_int64>(total));
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBuildSliceMs);
    uint64_t through = built;
    int rc;
    size_t rows = 0;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
      int64_t id = sqlite3_column_int64(q, 0);
      const uint8_t* data = static_cast<const uint8_t*>(sqlite3_column_blob(q, 1));
      size_t n = static_cast<size_t>(sqlite3_column_bytes(q, 1));
      if ((st = words_.Update(id, RecordWords(layout_, data, n))) != B_OK) break;
      through = static_cast<uint64_t>(id);
      if (++rows % 32 == 0 && std::chrono::steady_clock::now() >= until) break;
    }
    if (rc == SQLITE_DONE) through = total;
    else if (rc != SQLITE_ROW && st == B_OK) st = StatusFor(rc);
    sqlite3_finalize(q);
    if (st == B_OK) st = words_.SetBuilt(through);
    if (st != B_OK) {
      Rollback();
      return st;
    }
    if ((st = CommitWrite()) != B_OK) {
      Rollback();
      return st;
    }
    turn_->Give();
    built = through;
    return B_OK;
  }

 private:
  // A read of several statements at one moment (inside the caller's transaction, its own),
  // following the file's schema. Once its first statement holds the shared lock, none of
  // the others waits for another workstation's commit: that commit waits for this read.
  int16_t StartRead() {
    if (transaction_) return FollowSchema();
    holdingRead_ = true;  // BEGIN takes no lock: nothing to wait for before it
    int16_t st = Step(beginRead_);
    holdingRead_ = false;
    int64_t now = 0;
    if (st == B_OK) st = SchemaVersion(now);
    holdingRead_ = true;
    if (st == B_OK) st = FollowSchemaAt(now);
    return st;
  }
  void EndRead() {
    if (!transaction_ && !sqlite3_get_autocommit(db_)) Step(commit_);
    holdingRead_ = false;
  }

  int16_t Find(const std::vector<std::string>& words, const KeyDef& equal, const uint8_t* value,
               size_t length, const KeyDef& result, bool withRecords, std::vector<TextMatch>& found) {
    if (!words_.Prepared()) return B_TEXT_INDEX_INCOMPLETE;
    uint64_t built = 0, highest = 0;
    int16_t st = words_.Marks(built, highest);
    if (st != B_OK) return st;
    if (built < highest) return B_TEXT_INDEX_INCOMPLETE;
    std::vector<int64_t> matching;
    if ((st = words_.Matching(words, matching)) != B_OK || matching.empty()) return st;
    // The records of the value, from its key's index alone, then the two lists side by side.
    struct Query {
      sqlite3_stmt* s = nullptr;
      ~Query() { sqlite3_finalize(s); }
    } ofValue, row;
    const std::string c = KeyColumn(equal.number);
    if (sqlite3_prepare_v2(db_, ("SELECT id FROM records WHERE " + c + " = ?1 ORDER BY id").c_str(), -1,
                           &ofValue.s, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_,
                           ("SELECT " + KeyColumn(result.number) + (withRecords ? ", data" : "") +
                            " FROM records WHERE id = ?1").c_str(),
                           -1, &row.s, nullptr) != SQLITE_OK)
      return B_NOT_A_RECORD_FILE;
    sqlite3_bind_blob(ofValue.s, 1, value, static_cast<int>(length), SQLITE_STATIC);
    std::vector<int64_t> both;
    auto next = matching.begin();
    int rc;
    while ((rc = sqlite3_step(ofValue.s)) == SQLITE_ROW && next != matching.end()) {
      int64_t id = sqlite3_column_int64(ofValue.s, 0);
      next = std::lower_bound(next, matching.end(), id);
      if (next != matching.end() && *next == id) both.push_back(id);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return StatusFor(rc);
    if (!withRecords && !both.empty()) {
      bool many = false;
      if ((st = ManyOfTheFile(both.size(), many)) != B_OK) return st;
      if (many) return FromResultIndex(both, result, found);
    }
    for (int64_t id : both) {
      sqlite3_bind_int64(row.s, 1, id);
      rc = sqlite3_step(row.s);
      if (rc == SQLITE_ROW) {
        TextMatch m;
        m.id = id;
        auto bytes = [&](int col) {
          const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(row.s, col));
          return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(row.s, col)) : std::vector<uint8_t>{};
        };
        m.key = bytes(0);
        if (withRecords) m.record = bytes(1);
        found.push_back(std::move(m));
      }
      sqlite3_reset(row.s);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return StatusFor(rc);
    }
    return B_OK;
  }

  // Each candidate's records by the key's index, and the stored words of each.
  int16_t Match(const std::vector<std::string>& words, const KeyDef& result,
                const std::vector<std::vector<uint8_t>>& candidates, std::vector<size_t>& matched) {
    if (!words_.Prepared()) return B_TEXT_INDEX_INCOMPLETE;
    uint64_t built = 0, highest = 0;
    int16_t st = words_.Marks(built, highest);
    if (st != B_OK) return st;
    if (built < highest) return B_TEXT_INDEX_INCOMPLETE;
    struct Query {
      sqlite3_stmt* s = nullptr;
      ~Query() { sqlite3_finalize(s); }
    } ofValue;
    if (sqlite3_prepare_v2(db_, ("SELECT id FROM records WHERE " + KeyColumn(result.number) + " = ?1").c_str(), -1,
                           &ofValue.s, nullptr) != SQLITE_OK)
      return B_NOT_A_RECORD_FILE;
    for (size_t i = 0; i < candidates.size(); ++i) {
      sqlite3_bind_blob(ofValue.s, 1, candidates[i].data(), static_cast<int>(candidates[i].size()), SQLITE_STATIC);
      int rc;
      bool holds = false;
      while (!holds && (rc = sqlite3_step(ofValue.s)) == SQLITE_ROW)
        if ((st = words_.Holds(words, sqlite3_column_int64(ofValue.s, 0), holds)) != B_OK) break;
      sqlite3_reset(ofValue.s);
      if (st != B_OK) return st;
      if (!holds && rc != SQLITE_DONE) return StatusFor(rc);
      if (holds) matched.push_back(i);
    }
    return B_OK;
  }

  // Whether `matches` records are so many of the file's (an eighth or more of its highest
  // id) that reading the whole result index beats a lookup of each in the table: a
  // lookup reads the record's page, the index holds only the key and the id.
  int16_t ManyOfTheFile(size_t matches, bool& many) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT max(id) FROM records", -1, &q, nullptr) != SQLITE_OK)
      return B_NOT_A_RECORD_FILE;
    const int rc = sqlite3_step(q);
    const int64_t highest = rc == SQLITE_ROW ? sqlite3_column_int64(q, 0) : 0;
    sqlite3_finalize(q);
    if (rc != SQLITE_ROW) return StatusFor(rc);
    many = static_cast<int64_t>(matches) * 8 >= highest;
    return B_OK;
  }

  // The result key of the records `ids` (sorted) from its own index, in its order.
  int16_t FromResultIndex(const std::vector<int64_t>& ids, const KeyDef& result, std::vector<TextMatch>& found) {
    sqlite3_stmt* q = nullptr;
    const std::string c = KeyColumn(result.number);
    if (sqlite3_prepare_v2(db_, ("SELECT " + c + ", id FROM records ORDER BY " + c + ", id").c_str(), -1, &q,
                           nullptr) != SQLITE_OK)
      return B_NOT_A_RECORD_FILE;
    const int64_t first = ids.front();
    std::vector<bool> wanted(static_cast<size_t>(ids.back() - first + 1));
    for (int64_t id : ids) wanted[static_cast<size_t>(id - first)] = true;
    found.reserve(ids.size());
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
      const int64_t id = sqlite3_column_int64(q, 1);
      if (id < first || id > ids.back() || !wanted[static_cast<size_t>(id - first)]) continue;
      const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(q, 0));
      TextMatch m;
      m.id = id;
      if (p) m.key.assign(p, p + sqlite3_column_bytes(q, 0));
      found.push_back(std::move(m));
    }
    sqlite3_finalize(q);
    return rc == SQLITE_DONE ? int16_t{B_OK} : StatusFor(rc);
  }

  // Get next: the next row read ahead when the walk is where the batch left it and no one
  // has committed since; otherwise a new batch, read in one transaction. A key-only walk
  // may go on in whole rows read ahead; a walk of records needs a batch of them.
  int16_t Next(size_t k, const uint8_t* value, size_t length, int64_t afterId, int16_t notFound,
               bool keyOnly, FoundRow& row) {
    ReadAhead& a = ahead_;
    if (a.valid && a.key == k && (keyOnly || !a.keyOnly) && a.served > 0 &&
        Follows(a.served - 1, k, value, length, afterId) && HeaderUnchanged()) {
      if (a.served < a.rows.size()) {
        Serve(a.served, row);
        return B_OK;
      }
      if (a.complete) return notFound;
      a.batch = std::min(a.batch * 2, keyOnly ? kLastKeyBatch : kLastBatch);
    } else {
      a.batch = kFirstBatch;
    }
    a.valid = false;
    const ReadStatements& rs = keyOnly ? keys_[k].keys : keys_[k].rows;
    auto bind = [&](sqlite3_stmt* s) {
      sqlite3_bind_blob(s, 1, value, static_cast<int>(length), SQLITE_STATIC);
      sqlite3_bind_int64(s, 2, afterId);
      sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(a.batch));
    };
    // The rest of the entries equal to the position, then the greater ones, in one read
    // transaction: the greater ones' statement, once it has its first row, keeps the
    // shared lock while the equal ones are read. Without a greater entry (the end of the
    // key) the statement of both reads them, so that both parts see the same file.
    sqlite3_stmt* greater = rs.greater;
    bind(greater);
    int rc = sqlite3_step(greater);
    if (rc != SQLITE_ROW) {
      sqlite3_reset(greater);
      if (rc != SQLITE_DONE) return StatusFor(rc);
      return Batch(rs.next, nullptr, bind, k, keyOnly, notFound, row);
    }
    return Batch(rs.equalAfter, greater, bind, k, keyOnly, notFound, row);
  }

  // Reads a batch from `first`, then (where given) from `then`, whose first row is had
  // already and whose read transaction holds the shared lock meanwhile.
  template <class Bind>
  int16_t Batch(sqlite3_stmt* first, sqlite3_stmt* then, Bind bind, size_t k, bool keyOnly, int16_t notFound,
                FoundRow& row) {
    ReadAhead& a = ahead_;
    bind(first);
    // With `then` open this connection holds the shared lock: waiting for a commit here
    // would keep the committer waiting for us.
    holdingRead_ = then != nullptr;
    int rc = sqlite3_step(first);
    holdingRead_ = false;
    if (rc != SQLITE_ROW && (rc != SQLITE_DONE || !then)) {
      sqlite3_reset(first);
      if (then) sqlite3_reset(then);
      return rc == SQLITE_DONE ? notFound : StatusFor(rc);
    }
    // A statement's read transaction holds the shared lock, so no commit can fall
    // between the rows and the counter read here.
    bool known = ReadHeader(a.header) && a.header[0] == 1 && a.header[1] == 1;
    a.Refill(k, keyOnly);
    a.complete = false;
    auto room = [&] { return a.rows.size() < a.batch && a.bytes.size() < kBatchBytes; };
    sqlite3_stmt* s = rc == SQLITE_ROW ? first : then;  // no equal entries: the greater ones
    CopyRow(s);
    while (known && room()) {
      rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) {
        CopyRow(s);
        continue;
      }
      if (rc == SQLITE_DONE && s == first && then) {  // on to the greater entries
        s = then;
        CopyRow(s);
        continue;
      }
      // An error stops the batch where it is; the next batch meets it again and answers it.
      a.complete = rc == SQLITE_DONE;
      break;
    }
    sqlite3_reset(first);
    if (then) sqlite3_reset(then);
    a.valid = known;
    Serve(0, row);
    return B_OK;
  }

  // Blobs stored per row in the batch: the record and every key column, or the key's column.
  size_t Columns(const ReadAhead& a) const { return a.keyOnly ? 1 : 1 + layout_.keys.size(); }

  void CopyRow(sqlite3_stmt* s) {
    ReadAhead& a = ahead_;
    if (a.keyOnly) {
      a.rows.push_back({sqlite3_column_int64(s, 0), 0, a.bytes.size()});
      // A key column that holds no blob is damage; empty, it decodes as no key value. The
      // value itself is asked (one call of the statement's, not three).
      sqlite3_value* v = sqlite3_column_value(s, 1);
      const uint8_t* p = sqlite3_value_type(v) == SQLITE_BLOB ? static_cast<const uint8_t*>(sqlite3_value_blob(v))
                                                              : nullptr;
      size_t n = p ? static_cast<size_t>(sqlite3_value_bytes(v)) : 0;
      a.bytes.insert(a.bytes.end(), p, p + n);
      a.lengths.push_back(n);
      return;
    }
    a.rows.push_back({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), a.bytes.size()});
    size_t columns = Columns(a);
    for (size_t i = 0; i < columns; ++i) {
      int c = 2 + static_cast<int>(i);
      const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, c));
      size_t n = p ? static_cast<size_t>(sqlite3_column_bytes(s, c)) : 0;
      a.bytes.insert(a.bytes.end(), p, p + n);
      a.lengths.push_back(n);
    }
  }

  // Hands out row `i` of the batch (valid until the next batch) and counts it served.
  void Serve(size_t i, FoundRow& row) {
    ReadAhead& a = ahead_;
    const ReadAhead::Row& r = a.rows[i];
    const uint8_t* p = a.bytes.data() + r.at;
    row.id = r.id;
    row.changes = r.changes;
    row.keys.resize(layout_.keys.size());
    if (a.keyOnly) {
      row.data = nullptr;
      row.length = 0;
      for (auto& c : row.keys) c = {};
      row.keys[a.key] = {p, a.lengths[i]};
      a.served = i + 1;
      return;
    }
    const size_t* n = &a.lengths[i * Columns(a)];
    row.data = p;
    row.length = n[0];
    p += n[0];
    for (size_t c = 0; c < row.keys.size(); ++c) {
      row.keys[c] = {p, n[c + 1]};
      p += n[c + 1];
    }
    a.served = i + 1;
  }

  // Whether (value, id) is the entry of row `i` in key `k`: the position it left.
  bool Follows(size_t i, size_t k, const uint8_t* value, size_t length, int64_t id) const {
    const ReadAhead& a = ahead_;
    if (a.rows[i].id != id) return false;
    const size_t* n = &a.lengths[i * Columns(a)];
    const uint8_t* p = a.bytes.data() + a.rows[i].at;
    size_t column = 0;  // of the key in the row's blobs
    if (!a.keyOnly) {
      for (size_t c = 0; c <= k; ++c) p += n[c];
      column = k + 1;
    }
    return n[column] == length && (length == 0 || std::memcmp(p, value, length) == 0);
  }

  bool ReadHeader(uint8_t* out) const {
    if (headerMap_.Read(kHeaderFrom, out, kHeaderBytes)) return true;
    return turnFd_ >= 0 &&
           pread(turnFd_, out, kHeaderBytes, kHeaderFrom) == static_cast<ssize_t>(kHeaderBytes);
  }
  // The header's counter moves with every commit by anyone; a WAL file's never counts.
  int16_t ChangeStamp(uint64_t& stamp) override {
    uint8_t now[kHeaderBytes];
    if (!ReadHeader(now) || now[0] != 1 || now[1] != 1 || std::memcmp(now, stampHeader_, kHeaderBytes) != 0) {
      ++stamp_;
      std::memcpy(stampHeader_, now, kHeaderBytes);
    }
    stamp = stamp_;
    return B_OK;
  }

  bool HeaderUnchanged() const {
    uint8_t now[kHeaderBytes];
    return ReadHeader(now) && std::memcmp(now, ahead_.header, kHeaderBytes) == 0;
  }

  // A writer waits for its turn (see WriterTurn), then for SQLite's write lock, within
  // one lock wait for both; it keeps the turn until its commit or rollback.
  int16_t TakeWriteLock() {
    NewWait();
    if (turn_->Take([this] { return Deadline(); }) == WriterTurn::Took::TimedOut) return B_LOCKED;
    writing_ = true;
    int16_t st = Step(begin_);
    writing_ = false;
    if (st == B_OK && (st = FollowSchema()) != B_OK) Step(rollback_);
    if (st != B_OK) turn_->Give();
    return st;
  }

  // The commit of a write, with the commit byte held: SQLite takes its exclusive lock with
  // single tries, which a crowd of readers coming in (each holding SQLite's pending byte
  // for a moment as it does) defeats almost every time; readers that see the commit
  // byte held wait instead of coming in, and the commit finds the file free.
  int16_t CommitWrite() {
    bool committing = turn_->Held() && LockByte(turnFd_, kCommitByte, F_WRLCK, false);
    int16_t st = Step(commit_);
    if (committing) LockByte(turnFd_, kCommitByte, F_UNLCK, false);
    return st;
  }

  // Before a statement of this connection takes its lock (SQLite calls this as a
  // statement starts): a reader waits, within the lock wait, while another commits.
  static int StatementStarts(unsigned, void* context, void*, void*) {
    SqliteEngine* f = static_cast<SqliteEngine*>(context);
    f->readerWaited_ = false;
    if (f->turnFd_ < 0 || f->turn_->Held() || f->holdingRead_ || !HeldByOthers(f->turnFd_, kCommitByte)) return 0;
    f->readerWaited_ = true;  // SQLite's own wait, if any, is what is left of the lock wait
    f->NewWait();
    auto until = f->Deadline();
    while (WaitClock::now() < until) {
      std::this_thread::sleep_for(std::chrono::microseconds(100 + rand_r(&f->jitter_) % 100));
      if (!HeldByOthers(f->turnFd_, kCommitByte)) break;
      WaitTick(f->waitStarted_);
    }
    return 0;
  }

  static int BusyWait(void* context, int count) {
    SqliteEngine* f = static_cast<SqliteEngine*>(context);
    // A writer counts from its turn wait, a reader from its wait for a commit.
    if (count == 0 && !f->writing_ && !f->readerWaited_) f->NewWait();
    auto until = f->Deadline();
    auto now = WaitClock::now();
    if (now >= until) return 0;
    long long left = std::chrono::duration_cast<std::chrono::microseconds>(until - now).count();
    WaitTick(f->waitStarted_);
    // Locks are held for the few milliseconds of a commit: poll briskly at first, with
    // jitter so that waiting workstations do not wake in step. The holder of the turn,
    // whom the other writers wait for, looks more often.
    long long step = std::min(100LL << std::min(count, 6), 4000LL);
    if (f->turn_->Held()) step = std::min(step, 400LL);
    step += rand_r(&f->jitter_) % (step / 2 + 1);
    std::this_thread::sleep_for(std::chrono::microseconds(std::min(step, left)));
    return 1;
  }

  // The key columns of a write: the ones the core worked out, then those of the keys
  // added to the file since it was opened here.
  void BindKeys(sqlite3_stmt* s, const EncodedKeys& keys, const std::vector<uint8_t>& record) {
    int parameter = 2;
    for (const auto& k : keys.keys)
      sqlite3_bind_blob(s, parameter++, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    for (const KeyDef& k : added_) {
      uint8_t out[kMaxEncodedKey];
      size_t n = RecordKey(k, record.data(), record.size(), out);
      sqlite3_bind_blob(s, parameter++, out, static_cast<int>(n), SQLITE_TRANSIENT);
    }
  }

  // The insert and the update, with a column for each key of the file as it is now.
  bool PrepareWrites() {
    std::string columns, placeholders, assignments;
    int parameter = 2;
    auto column = [&](const KeyDef& k) {
      std::string c = KeyColumn(k.number);
      columns += ", " + c;
      placeholders += ", ?" + std::to_string(parameter);
      assignments += ", " + c + " = ?" + std::to_string(parameter);
      ++parameter;
    };
    for (const KeyDef& k : layout_.keys) column(k);
    for (const KeyDef& k : added_) column(k);
    for (sqlite3_stmt** s : {&insert_, &update_}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    return Prepare(db_, "INSERT INTO records(changes, data" + columns + ") VALUES (0, ?1" + placeholders + ")",
                   &insert_) &&
           Prepare(db_,
                   "UPDATE records SET changes = changes + 1, data = ?1" + assignments + " WHERE id = ?" +
                       std::to_string(parameter),
                   &update_);
  }

  int16_t SchemaVersion(int64_t& version) {
    int rc = sqlite3_step(schemaVersion_);
    if (rc == SQLITE_ROW) version = sqlite3_column_int64(schemaVersion_, 0);
    sqlite3_reset(schemaVersion_);
    return rc == SQLITE_ROW ? static_cast<int16_t>(B_OK) : StatusFor(rc);
  }

  // With the write lock had: a key added to the file since it was opened here (another
  // tool's RecmanAddKey) is filled by this process's writes too, though its calls know
  // only the keys they opened with. A key gone or changed makes the file another one.
  int16_t FollowSchema() {
    int64_t now = 0;
    int16_t st = SchemaVersion(now);
    return st == B_OK ? FollowSchemaAt(now) : st;
  }
  // The same for schema version `now`, read already. A text index added since is kept too.
  int16_t FollowSchemaAt(int64_t now) {
    if (now == schema_) return B_OK;
    FileLayout current;
    std::string error;
    int16_t st = LoadLayout(db_, current, error);
    if (st != B_OK) return st;
    if (!KeysAdded(layout_, current, added_)) return B_NOT_A_RECORD_FILE;
    if (!PrepareWrites()) return B_NOT_A_RECORD_FILE;
    if (current.texts != layout_.texts) {
      layout_.texts = current.texts;
      if (layout_.texts.empty()) words_.Finalize();
      else if (!words_.Prepare(db_)) return B_NOT_A_RECORD_FILE;
    }
    schema_ = now;
    return B_OK;
  }

  // 0 while record `id` still has change counter `changes`; 80 when it was changed or
  // deleted since (through another block or another process).
  int16_t Unchanged(int64_t id, int64_t changes) {
    sqlite3_bind_int64(changesOf_, 1, id);
    int rc = sqlite3_step(changesOf_);
    int64_t now = rc == SQLITE_ROW ? sqlite3_column_int64(changesOf_, 0) : -1;
    sqlite3_reset(changesOf_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return StatusFor(rc);
    return now == changes ? static_cast<int16_t>(B_OK) : static_cast<int16_t>(B_CONFLICT);
  }

  int16_t Counter(const AutoIncField& a, uint64_t& last) {
    sqlite3_bind_int(counterGet_, 1, a.offset);
    int rc = sqlite3_step(counterGet_);
    if (rc == SQLITE_ROW) last = static_cast<uint64_t>(sqlite3_column_int64(counterGet_, 0));
    sqlite3_reset(counterGet_);
    if (rc == SQLITE_ROW) return B_OK;
    return rc == SQLITE_DONE ? static_cast<int16_t>(B_NOT_A_RECORD_FILE) : StatusFor(rc);
  }
  int16_t SetCounter(const AutoIncField& a, uint64_t last) {
    sqlite3_bind_int(counterSet_, 1, a.offset);
    sqlite3_bind_int64(counterSet_, 2, static_cast<sqlite3_int64>(last));
    return Step(counterSet_);
  }

  sqlite3* db_ = nullptr;
  FileLayout layout_;
  int lockWaitMs_ = 10000;
  // The wait in progress: when it began, and its end (the lock wait, or what is left of
  // the action's), worked out when it is first needed.
  void NewWait() {
    waitStarted_ = WaitClock::now();
    deadlineKnown_ = false;
  }
  WaitClock::time_point Deadline() {
    if (!deadlineKnown_) {
      deadline_ = WaitDeadline(lockWaitMs_);
      deadlineKnown_ = true;
    }
    return deadline_;
  }
  WaitClock::time_point waitStarted_;
  WaitClock::time_point deadline_;
  bool deadlineKnown_ = false;
  // Taking turns among writers: see TakeWriteLock.
  int turnFd_ = -1;
  HeaderMap headerMap_;  // the header's page, where it may be mapped (else `pread`)
  SqliteWords words_;    // prepared while the file has a text index
  uint64_t stamp_ = 0;  // ChangeStamp's value and the header it was taken from
  uint8_t stampHeader_[kHeaderBytes] = {};
  std::unique_ptr<WriterTurn> turn_;
  bool writing_ = false;
  bool readerWaited_ = false;
  bool holdingRead_ = false;  // a statement of this connection holds the shared lock
  unsigned jitter_ = 1;
  bool transaction_ = false;
  std::vector<KeyStatements> keys_;  // in layout order
  ReadAhead ahead_;  // also holds the row of the last first read
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* beginRead_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* savepoint_ = nullptr;
  sqlite3_stmt* release_ = nullptr;
  sqlite3_stmt* rollbackTo_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* changesOf_ = nullptr;
  sqlite3_stmt* counterGet_ = nullptr;
  sqlite3_stmt* counterSet_ = nullptr;
  sqlite3_stmt* schemaVersion_ = nullptr;
  int64_t schema_ = 0;          // the schema version the writes are prepared for
  std::vector<KeyDef> added_;   // keys the file gained after it was opened here
};

}  // namespace

ReadSql SqliteReadSql(const FileLayout& layout, const KeyDef& key, bool keyOnly) {
  std::string c = KeyColumn(key.number);
  // A whole row brings every stored key column: the position is taken from the entry
  // walked, and a record that disagrees with them is damage.
  std::string columns = "id, " + c;
  if (!keyOnly) {
    columns = "id, changes, data";
    for (const KeyDef& k : layout.keys) columns += ", " + KeyColumn(k.number);
  }
  std::string select = "SELECT " + columns + " FROM records ";
  std::string order = " ORDER BY " + c + ", id LIMIT 1";
  std::string many = " ORDER BY " + c + ", id LIMIT ?3";
  ReadSql sql;
  sql.equal = select + "WHERE " + c + " = ?1" + order;
  sql.ge = select + "WHERE " + c + " >= ?1" + order;
  sql.first = select + order;
  // Strictly after (value, id): the rest of the equal values first, then the greater
  // ones. Two index seeks; a row-value comparison would scan duplicates.
  sql.next = "SELECT * FROM (" + select + "WHERE " + c + " = ?1 AND id > ?2" + many +
             ") UNION ALL SELECT * FROM (" + select + "WHERE " + c + " > ?1" + many + ") LIMIT ?3";
  // The same two seeks as statements of their own: no union copying every row through.
  sql.equalAfter = select + "WHERE " + c + " = ?1 AND id > ?2" + many;
  sql.greater = select + "WHERE " + c + " > ?1" + many;
  return sql;
}

int16_t OpenSqliteEngine(const std::string& path, std::unique_ptr<FileEngine>& out) {
  auto e = std::make_unique<SqliteEngine>();
  int16_t st = e->Open(path);
  if (st != B_OK) return st;
  out = std::move(e);
  return B_OK;
}

}  // namespace recman
