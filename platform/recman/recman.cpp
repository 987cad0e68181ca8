// BTRCALL over SQLite. Each call is one SQLite transaction on the connection of its
// position block; nothing (no transaction, no statement) stays open between calls, so
// any number of workstations can hold the same file.
#include "recman.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "recman_keys.h"
#include "recman_link.h"
#include "recman_pg.h"
#include "recman_position.h"
#include "recman_schema.h"
#include "recman_tools.h"

using namespace recman;

namespace {

constexpr uint32_t kBlockMagic = 0x4D52564Eu;  // "NVRM"

struct KeyStatements {
  const KeyDef* def = nullptr;
  sqlite3_stmt* equal = nullptr;
  sqlite3_stmt* ge = nullptr;
  sqlite3_stmt* first = nullptr;
  sqlite3_stmt* next = nullptr;
};

struct OpenFile {
  sqlite3* db = nullptr;
  FileLayout layout;
  uint32_t generation = 0;
  pid_t ownerPid = 0;
  int lockWaitMs = 10000;
  std::chrono::steady_clock::time_point busySince;
  // Taking turns among writers: see Begin.
  int turnFd = -1;
  bool writing = false;
  bool markedWaiting = false;
  std::chrono::steady_clock::time_point lastWrite;
  unsigned jitter = 1;
  std::vector<KeyStatements> keys;
  int keyIndex[128];
  std::vector<AutoIncField> autoinc;
  FoundRow row;  // the row of the read in progress
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* changesOf = nullptr;
  sqlite3_stmt* counterGet = nullptr;
  sqlite3_stmt* counterSet = nullptr;

  ~OpenFile() {
    for (KeyStatements& k : keys) {
      sqlite3_finalize(k.equal);
      sqlite3_finalize(k.ge);
      sqlite3_finalize(k.first);
      sqlite3_finalize(k.next);
    }
    for (sqlite3_stmt* s : {begin, commit, rollback, insert, update, remove, changesOf,
                            counterGet, counterSet})
      sqlite3_finalize(s);
    sqlite3_close(db);
    if (turnFd >= 0) close(turnFd);
  }
  const KeyStatements* Key(int number) const {
    return number >= 0 && number < 128 && keyIndex[number] >= 0 ? &keys[keyIndex[number]]
                                                                 : nullptr;
  }
};

std::mutex gMutex;
std::vector<std::unique_ptr<OpenFile>> gSlots;
uint32_t gGeneration = 0;
std::atomic<pid_t> gPid{0};
std::once_flag gForkOnce;

// A child process inherits the parent's table but must not touch its connections.
void AfterFork() { gPid = getpid(); }

// A byte far past SQLite's own lock bytes (0x40000000 to +511): a workstation waiting to
// write holds a shared lock on it, so that one that has just written can see it is not alone.
constexpr off_t kWaitingByte = 0x40000000 + 1024;

bool LockWaitingByte(int fd, short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = kWaitingByte;
  l.l_len = 1;
  return fcntl(fd, F_SETLK, &l) == 0;
}

bool OthersWaiting(int fd) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = kWaitingByte;
  l.l_len = 1;
  return fcntl(fd, F_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

int BusyWait(void* context, int count) {
  OpenFile* f = static_cast<OpenFile*>(context);
  auto now = std::chrono::steady_clock::now();
  if (count == 0) f->busySince = now;
  auto waited = std::chrono::duration_cast<std::chrono::microseconds>(now - f->busySince).count();
  long long limit = static_cast<long long>(f->lockWaitMs) * 1000;
  if (waited >= limit) return 0;
  // Locks are held for the few milliseconds of a commit: poll briskly at first, with
  // jitter so that waiting workstations do not wake in step.
  long long step = std::min(100LL << std::min(count, 6), 4000LL);
  if (f->writing) {
    // Waiting for the write lock: say so, and look often, since the lock is free only
    // in the short pause that a writer leaves for the ones waiting.
    if (!f->markedWaiting && f->turnFd >= 0) f->markedWaiting = LockWaitingByte(f->turnFd, F_RDLCK);
    step = std::min(step, 400LL);
  }
  step += rand_r(&f->jitter) % (step / 2 + 1);
  std::this_thread::sleep_for(std::chrono::microseconds(std::min(step, limit - waited)));
  return 1;
}

bool Prepare(sqlite3* db, const std::string& sql, sqlite3_stmt** s) {
  return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, s, nullptr) ==
         SQLITE_OK;
}

OpenFile* Lookup(const PositionBlock& b) { return FindOpenFile(b, kBlockMagic, gSlots, gPid); }

int16_t Step(sqlite3_stmt* s) {
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? static_cast<int16_t>(B_OK) : StatusFor(rc);
}

void Rollback(OpenFile& f) {
  if (!sqlite3_get_autocommit(f.db)) {
    sqlite3_step(f.rollback);
    sqlite3_reset(f.rollback);
  }
}

int16_t Begin(OpenFile& f) {
  // SQLite's write lock goes to whoever asks at the right moment, so a workstation writing
  // several records in a row would keep it while the others poll. One that has just
  // written and sees others waiting pauses briefly first, and everyone gets a turn.
  if (f.turnFd >= 0 && std::chrono::steady_clock::now() - f.lastWrite < std::chrono::milliseconds(5) &&
      OthersWaiting(f.turnFd))
    std::this_thread::sleep_for(std::chrono::microseconds(500 + rand_r(&f.jitter) % 500));
  f.writing = true;
  int16_t st = Step(f.begin);
  f.writing = false;
  if (f.markedWaiting) {
    LockWaitingByte(f.turnFd, F_UNLCK);
    f.markedWaiting = false;
  }
  if (st != B_OK) Rollback(f);
  return st;
}

int16_t Commit(OpenFile& f) {
  int16_t st = Step(f.commit);
  f.lastWrite = std::chrono::steady_clock::now();
  if (st != B_OK) Rollback(f);
  return st;
}

// Fails the transaction with `status`.
int16_t Abort(OpenFile& f, int16_t status) {
  Rollback(f);
  return status;
}

int16_t OpenFileAt(const std::string& path, std::unique_ptr<OpenFile>& out) {
  auto f = std::make_unique<OpenFile>();
  std::string error;
  int16_t st = OpenDatabase(path, &f->db, error);
  if (st != B_OK) return st;
  f->lockWaitMs = LockWaitMs();
  f->jitter = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(reinterpret_cast<uintptr_t>(f.get()));
  sqlite3_busy_handler(f->db, BusyWait, f.get());
  // Only ever used for the waiting byte. Closing it would drop this process's SQLite
  // locks on the file too, but it is closed with the file, when no call holds any.
  f->turnFd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  st = LoadLayout(f->db, f->layout, error);
  if (st != B_OK) return st;
  std::fill(std::begin(f->keyIndex), std::end(f->keyIndex), -1);
  // Every read brings the stored key columns: the position is taken from the entry
  // walked, and a record that disagrees with them is damage.
  std::string keyColumns;
  for (const KeyDef& k : f->layout.keys) keyColumns += ", " + KeyColumn(k.number);
  f->row.keys.resize(f->layout.keys.size());
  std::string columns;
  std::string placeholders;
  std::string assignments;
  int parameter = 2;
  for (const KeyDef& k : f->layout.keys) {
    std::string c = KeyColumn(k.number);
    columns += ", " + c;
    placeholders += ", ?" + std::to_string(parameter);
    assignments += ", " + c + " = ?" + std::to_string(parameter);
    ++parameter;
    KeyStatements ks;
    ks.def = &k;
    std::string select = "SELECT id, changes, data" + keyColumns + " FROM records ";
    std::string order = " ORDER BY " + c + ", id LIMIT 1";
    if (!Prepare(f->db, select + "WHERE " + c + " = ?1" + order, &ks.equal) ||
        !Prepare(f->db, select + "WHERE " + c + " >= ?1" + order, &ks.ge) ||
        !Prepare(f->db, select + order, &ks.first) ||
        // Strictly after (value, id): the rest of the equal values first, then the
        // greater ones. Two index seeks; a row-value comparison would scan duplicates.
        !Prepare(f->db,
                 "SELECT * FROM (" + select + "WHERE " + c + " = ?1 AND id > ?2" + order +
                     ") UNION ALL SELECT * FROM (" + select + "WHERE " + c + " > ?1" + order +
                     ") LIMIT 1",
                 &ks.next)) {
      f->keys.push_back(ks);
      return B_NOT_A_RECORD_FILE;
    }
    f->keyIndex[k.number] = static_cast<int>(f->keys.size());
    f->keys.push_back(ks);
  }
  f->autoinc = AutoIncFields(f->layout);
  if (!Prepare(f->db, "BEGIN IMMEDIATE", &f->begin) || !Prepare(f->db, "COMMIT", &f->commit) ||
      !Prepare(f->db, "ROLLBACK", &f->rollback) ||
      !Prepare(f->db, "INSERT INTO records(changes, data" + columns + ") VALUES (0, ?1" +
                          placeholders + ")",
               &f->insert) ||
      !Prepare(f->db,
               "UPDATE records SET changes = changes + 1, data = ?1" + assignments +
                   " WHERE id = ?" + std::to_string(parameter),
               &f->update) ||
      !Prepare(f->db, "DELETE FROM records WHERE id = ?1", &f->remove) ||
      !Prepare(f->db, "SELECT changes FROM records WHERE id = ?1", &f->changesOf) ||
      !Prepare(f->db, "SELECT last FROM recman_autoinc WHERE offset = ?1", &f->counterGet) ||
      !Prepare(f->db, "UPDATE recman_autoinc SET last = ?2 WHERE offset = ?1", &f->counterSet))
    return B_NOT_A_RECORD_FILE;
  out = std::move(f);
  return B_OK;
}

// Binds the encoded value of every key of `record` from parameter 2 on.
void BindKeys(OpenFile& f, sqlite3_stmt* s, const uint8_t* record, size_t length,
              std::vector<uint8_t>& storage) {
  storage.assign(f.keys.size() * kMaxEncodedKey, 0);
  uint8_t raw[256];
  int parameter = 2;
  for (size_t i = 0; i < f.keys.size(); ++i) {
    const KeyDef& k = *f.keys[i].def;
    ExtractKey(k, record, length, raw);
    uint8_t* out = storage.data() + i * kMaxEncodedKey;
    size_t n = EncodeKey(k, raw, out);
    sqlite3_bind_blob(s, parameter++, out, static_cast<int>(n), SQLITE_STATIC);
  }
}

// Steps a prepared read and hands its row to the caller.
int16_t ReadRow(OpenFile& f, sqlite3_stmt* s, const KeyDef& k, Seek seek, const uint8_t* search,
                size_t searchLength, PositionBlock& b, void* data, uint16_t* dataLength,
                void* keyBuffer, int16_t notFound) {
  int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) {
    sqlite3_reset(s);
    return notFound;
  }
  if (rc != SQLITE_ROW) {
    sqlite3_reset(s);
    int16_t st = StatusFor(rc);
    if (st == B_NOT_A_RECORD_FILE) b.flags = 0;  // damage: get next must not meet it again
    return st;
  }
  FoundRow& row = f.row;
  row.id = sqlite3_column_int64(s, 0);
  row.changes = sqlite3_column_int64(s, 1);
  auto bytes = [&](int c) {
    const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, c));
    return std::span<const uint8_t>(p, p ? static_cast<size_t>(sqlite3_column_bytes(s, c)) : 0);
  };
  std::span<const uint8_t> record = bytes(2);
  row.data = record.data();
  row.length = record.size();
  for (size_t i = 0; i < row.keys.size(); ++i) row.keys[i] = bytes(3 + static_cast<int>(i));
  int16_t st = HandOver(f.layout, k, seek, search, searchLength, row, b, data, dataLength, keyBuffer);
  sqlite3_reset(s);
  return st;
}

// Auto-increment fields: a 0 gets the next number; any number above the counter moves
// it, so that no number is ever handed out twice, also after deletes.
int16_t AssignNumbers(OpenFile& f, std::vector<uint8_t>& record, bool assign) {
  for (const AutoIncField& a : f.autoinc) {
    uint8_t* p = record.data() + a.offset;
    uint64_t value = ReadLE(p, a.length);
    sqlite3_bind_int(f.counterGet, 1, a.offset);
    int rc = sqlite3_step(f.counterGet);
    if (rc != SQLITE_ROW) {
      sqlite3_reset(f.counterGet);
      return rc == SQLITE_DONE ? static_cast<int16_t>(B_NOT_A_RECORD_FILE) : StatusFor(rc);
    }
    uint64_t last = static_cast<uint64_t>(sqlite3_column_int64(f.counterGet, 0));
    sqlite3_reset(f.counterGet);
    uint64_t next = last;
    if (value == 0 && assign) {
      if (last >= MaxFor(a.length)) return B_DUPLICATE_KEY;  // numbers used up
      value = last + 1;
      WriteLE(p, a.length, value);
      next = value;
    } else if (value > last) {
      next = std::min<uint64_t>(value, INT64_MAX);
    }
    if (next != last) {
      sqlite3_bind_int(f.counterSet, 1, a.offset);
      sqlite3_bind_int64(f.counterSet, 2, static_cast<sqlite3_int64>(next));
      int16_t st = Step(f.counterSet);
      if (st != B_OK) return st;
    }
  }
  return B_OK;
}

int16_t DoOpen(PositionBlock& b, void* block, const void* keyBuffer, uint8_t keyLength) {
  if (!keyBuffer) return B_INVALID_OPERATION;
  const char* k = static_cast<const char*>(keyBuffer);
  std::string path(k, strnlen(k, keyLength));
  if (OpenFile* old = Lookup(b)) {  // the block is reused: let go of its file first
    (void)old;
    gSlots[b.slot].reset();
  }
  std::unique_ptr<OpenFile> f;
  int16_t st = OpenFileAt(path, f);
  if (st != B_OK) return st;
  f->generation = ++gGeneration;
  f->ownerPid = gPid;
  AddOpenFile(gSlots, std::move(f), kBlockMagic, block);
  return B_OK;
}

int16_t Call(uint16_t operation, void* block, void* dataBuffer, uint16_t* dataLength,
             void* keyBuffer, uint8_t keyLength, int8_t keyNumber) {
  std::call_once(gForkOnce, [] {
    gPid = getpid();
    pthread_atfork(nullptr, nullptr, AfterFork);
  });
  PositionBlock b = ReadBlock(block);
  if (operation == B_OPEN) return DoOpen(b, block, keyBuffer, keyLength);
  OpenFile* f = Lookup(b);
  if (!f) return B_FILE_NOT_OPEN;
  uint8_t* data = static_cast<uint8_t*>(dataBuffer);

  if (operation == B_CLOSE) {
    gSlots[b.slot].reset();
    std::memset(block, 0, kPositionBlockSize);
    return B_OK;
  }
  const KeyDef* key = nullptr;
  int16_t st = CheckCall(operation, b, f->layout, data, dataLength, keyBuffer, keyLength,
                         keyNumber, key);
  if (st != B_OK) return st;

  switch (operation) {
    case B_INSERT: {
      std::vector<uint8_t> record(data, data + *dataLength);
      st = Begin(*f);
      if (st != B_OK) return st;
      st = AssignNumbers(*f, record, true);
      if (st != B_OK) return Abort(*f, st);
      std::vector<uint8_t> keys;
      sqlite3_bind_blob(f->insert, 1, record.data(), static_cast<int>(record.size()),
                        SQLITE_STATIC);
      BindKeys(*f, f->insert, record.data(), record.size(), keys);
      st = Step(f->insert);
      if (st != B_OK) return Abort(*f, st);
      int64_t id = sqlite3_last_insert_rowid(f->db);
      st = Commit(*f);
      if (st != B_OK) return st;
      HandOverInserted(f->autoinc, *key, record, id, b, data, keyBuffer);
      WriteBlock(block, b);
      return B_OK;
    }
    case B_UPDATE:
    case B_DELETE: {
      bool update = operation == B_UPDATE;
      std::vector<uint8_t> record;
      if (update) record.assign(data, data + *dataLength);
      st = Begin(*f);
      if (st != B_OK) return st;
      sqlite3_bind_int64(f->changesOf, 1, b.recordId);
      int rc = sqlite3_step(f->changesOf);
      int64_t changes = rc == SQLITE_ROW ? sqlite3_column_int64(f->changesOf, 0) : -1;
      sqlite3_reset(f->changesOf);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Abort(*f, StatusFor(rc));
      // Gone or changed since this block read it: someone else got there first.
      if (changes != b.changes) return Abort(*f, B_CONFLICT);
      if (update) {
        st = AssignNumbers(*f, record, false);
        if (st != B_OK) return Abort(*f, st);
        std::vector<uint8_t> keys;
        sqlite3_bind_blob(f->update, 1, record.data(), static_cast<int>(record.size()),
                          SQLITE_STATIC);
        BindKeys(*f, f->update, record.data(), record.size(), keys);
        sqlite3_bind_int64(f->update, static_cast<int>(f->keys.size()) + 2, b.recordId);
        st = Step(f->update);
      } else {
        sqlite3_bind_int64(f->remove, 1, b.recordId);
        st = Step(f->remove);
      }
      if (st != B_OK) return Abort(*f, st);
      st = Commit(*f);
      if (st != B_OK) return st;
      if (update) {
        SetPosition(b, *key, record.data(), record.size(), b.recordId, changes + 1);
      } else {
        b.flags = kPositioned;  // get next still continues from here
      }
      WriteBlock(block, b);
      return B_OK;
    }
    case B_GET_EQUAL:
    case B_GET_GE:
    case B_GET_FIRST:
    case B_GET_NEXT: {
      const KeyStatements* ks = f->Key(key->number);
      uint8_t search[kMaxEncodedKey];
      size_t searchLength = 0;
      sqlite3_stmt* s = nullptr;
      int16_t notFound = B_END_OF_FILE;
      Seek seek = Seek::After;
      switch (operation) {
        case B_GET_EQUAL:
        case B_GET_GE: {
          searchLength = EncodeKey(*key, static_cast<const uint8_t*>(keyBuffer), search);
          s = operation == B_GET_EQUAL ? ks->equal : ks->ge;
          seek = operation == B_GET_EQUAL ? Seek::Equal : Seek::AtOrAfter;
          if (operation == B_GET_EQUAL) notFound = B_KEY_NOT_FOUND;
          sqlite3_bind_blob(s, 1, search, static_cast<int>(searchLength), SQLITE_STATIC);
          break;
        }
        case B_GET_FIRST:
          s = ks->first;
          seek = Seek::First;
          break;
        default:
          s = ks->next;
          searchLength = b.encodedLength;
          std::memcpy(search, b.encoded, searchLength);
          sqlite3_bind_blob(s, 1, search, static_cast<int>(searchLength), SQLITE_STATIC);
          sqlite3_bind_int64(s, 2, b.recordId);
          break;
      }
      st = ReadRow(*f, s, *key, seek, search, searchLength, b, data, dataLength, keyBuffer, notFound);
      WriteBlock(block, b);
      return st;
    }
    default: return B_INVALID_OPERATION;
  }
}

}  // namespace

extern "C" int16_t BTRCALL(uint16_t operation, void* positionBlock, void* dataBuffer,
                           uint16_t* dataLength, void* keyBuffer, uint8_t keyLength,
                           int8_t keyNumber) {
  if (!positionBlock) return B_FILE_NOT_OPEN;
  // Files on a server are reached through link files; their blocks carry their own magic.
  bool server = recman::IsServerBlock(positionBlock);
  if (operation == B_OPEN && keyBuffer) {
    const char* k = static_cast<const char*>(keyBuffer);
    bool link = recman::IsLinkFile(std::string(k, strnlen(k, keyLength)));
    if (link && !server) {  // a block reused for the other engine lets go of its file first
      std::lock_guard<std::mutex> lock(gMutex);
      if (Lookup(ReadBlock(positionBlock))) gSlots[ReadBlock(positionBlock).slot].reset();
    } else if (!link && server) {
      recman::ServerRelease(positionBlock);
    }
    server = link;
  }
  if (server)
    return recman::ServerCall(operation, positionBlock, dataBuffer, dataLength, keyBuffer,
                              keyLength, keyNumber);
  std::lock_guard<std::mutex> lock(gMutex);
  try {
    return Call(operation, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength,
                keyNumber);
  } catch (...) {  // out of memory: a status, never an exception into the caller
    return B_IO_ERROR;
  }
}
