// BTRCALL: the record manager's core. It checks a call, keeps the position block, runs
// the operation and the auto-increment rule once for both engines, and reaches the file
// only through its engine (recman_engine.h), chosen when the file is opened: a link file
// names a file on a server, anything else is an SQLite file.
#include "recman.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "recman_cause.h"
#include "recman_engine.h"
#include "recman_keys.h"
#include "recman_link.h"
#include "recman_position.h"
#include "recman_wait.h"

using namespace recman;

void recman::EncodedKeys::Of(const FileLayout& layout, const std::vector<uint8_t>& record) {
  storage.resize(layout.keys.size() * kMaxEncodedKey);
  keys.resize(layout.keys.size());
  for (size_t i = 0; i < layout.keys.size(); ++i) {
    uint8_t* out = storage.data() + i * kMaxEncodedKey;
    keys[i] = {out, RecordKey(layout.keys[i], record.data(), record.size(), out)};
  }
}

namespace {

constexpr uint32_t kBlockMagic = 0x4D52564Eu;  // "NVRM"

struct OpenFile {
  std::unique_ptr<FileEngine> engine;
  uint32_t generation = 0;
  pid_t ownerPid = 0;
  std::vector<AutoIncField> autoinc;
  FoundRow row;       // the row of the read in progress
  EncodedKeys keys;   // the key columns of the write in progress
};

// Never destroyed: at exit, a forked child must not close its parent's server sessions,
// and the parent's files end with the process anyway.
std::mutex& Mutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::vector<std::unique_ptr<OpenFile>>& Slots() {
  static auto* slots = new std::vector<std::unique_ptr<OpenFile>>;
  return *slots;
}
uint32_t gGeneration = 0;
std::atomic<pid_t> gPid{0};
std::once_flag gForkOnce;

// A child process inherits the parent's table but must not touch its files.
void AfterFork() { gPid = getpid(); }

OpenFile* Lookup(const PositionBlock& b) { return FindOpenFile(b, kBlockMagic, Slots(), gPid); }

// Fails the write in progress with `status`.
int16_t Abort(FileEngine& e, int16_t status) {
  e.Rollback();
  return status;
}

// A write whose definitions changed twice in a row: the caller may try again.
int16_t Again(int16_t status) { return status == kDefinitionsChanged ? static_cast<int16_t>(B_LOCKED) : status; }

// Auto-increment fields: a 0 gets the next number (`assign`, on insert); any number given
// moves the counter past it, so that no number is ever handed out twice, also after
// deletes.
int16_t AssignNumbers(OpenFile& f, std::vector<uint8_t>& record, bool assign) {
  for (const AutoIncField& a : f.autoinc) {
    uint8_t* p = record.data() + a.offset;
    uint64_t value = ReadLE(p, a.length);
    int16_t st = B_OK;
    if (value == 0 && assign) {
      st = f.engine->NextNumber(a, value);
      if (st == B_OK) WriteLE(p, a.length, value);
    } else if (value != 0) {
      st = f.engine->RaiseCounter(a, std::min<uint64_t>(value, INT64_MAX));
    }
    if (st != B_OK) return st;
  }
  return B_OK;
}

int16_t DoOpen(PositionBlock& b, void* block, const void* keyBuffer, uint8_t keyLength) {
  if (!keyBuffer) return B_INVALID_OPERATION;
  const char* k = static_cast<const char*>(keyBuffer);
  std::string path(k, strnlen(k, keyLength));
  if (Lookup(b)) Slots()[b.slot].reset();  // the block is reused: let go of its file first
  auto f = std::make_unique<OpenFile>();
  int16_t st = IsLinkFile(path) ? OpenServerEngine(path, f->engine) : OpenSqliteEngine(path, f->engine);
  if (st != B_OK) return st;
  f->autoinc = AutoIncFields(f->engine->Layout());
  f->generation = ++gGeneration;
  f->ownerPid = gPid;
  AddOpenFile(Slots(), std::move(f), kBlockMagic, block);
  return B_OK;
}

int16_t Read(OpenFile& f, uint16_t operation, bool keyOnly, const KeyDef& key, PositionBlock& b,
             void* block, void* data, uint16_t* dataLength, void* keyBuffer) {
  uint8_t search[kMaxEncodedKey];
  size_t length = 0;
  Seek seek = Seek::After;
  int16_t notFound = B_END_OF_FILE;
  switch (operation) {
    case B_GET_EQUAL:
    case B_GET_GE:
      length = EncodeKey(key, static_cast<const uint8_t*>(keyBuffer), search);
      seek = operation == B_GET_EQUAL ? Seek::Equal : Seek::AtOrAfter;
      if (operation == B_GET_EQUAL) notFound = B_KEY_NOT_FOUND;
      break;
    case B_GET_FIRST: seek = Seek::First; break;
    default:
      length = b.encodedLength;
      std::memcpy(search, b.encoded, sizeof search);  // a fixed size: a few moves, no loop
      break;
  }
  const FileLayout& layout = f.engine->Layout();
  // A folded key's stored form has lost the caller's case: its value comes from the record.
  int16_t st = f.engine->Seek(key, seek, search, length, b.recordId, notFound,
                              keyOnly && KeyDecodes(key), f.row);
  if (st == B_OK) {
    st = keyOnly ? HandOverKey(layout, key, seek, search, length, f.row, b, keyBuffer)
                 : HandOver(layout, key, seek, search, length, f.row, b, data, dataLength, keyBuffer);
  } else if (st == B_NOT_A_RECORD_FILE) {
    b.flags = 0;  // damage the engine found: get next must not meet it again
  }
  WriteBlock(block, b);
  return st;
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
    Slots()[b.slot].reset();
    std::memset(block, 0, kPositionBlockSize);
    return B_OK;
  }
  FileEngine& e = *f->engine;
  switch (operation) {
    case B_BEGIN_TRANSACTION: return e.BeginTransaction();
    case B_END_TRANSACTION: return e.EndTransaction();
    case B_ABORT_TRANSACTION: return e.AbortTransaction();
    case B_CHANGE_STAMP: {
      if (!data || !dataLength) return B_INVALID_OPERATION;
      if (*dataLength < sizeof(uint64_t)) return B_BUFFER_TOO_SHORT;
      int16_t st = e.Ready();
      uint64_t stamp = 0;
      if (st == B_OK) st = e.ChangeStamp(stamp);
      if (st != B_OK) return st;
      std::memcpy(data, &stamp, sizeof stamp);
      *dataLength = sizeof stamp;
      return B_OK;
    }
    default: break;
  }
  // A get operation plus 50 reads the key alone: the same seek, no record handed out.
  bool keyOnly = false;
  switch (operation) {
    case B_GET_EQUAL + B_GET_KEY:
    case B_GET_NEXT + B_GET_KEY:
    case B_GET_GE + B_GET_KEY:
    case B_GET_FIRST + B_GET_KEY:
      operation = static_cast<uint16_t>(operation - B_GET_KEY);
      keyOnly = true;
      break;
    default: break;
  }
  const FileLayout& layout = e.Layout();
  const KeyDef* key = nullptr;
  int16_t st = CheckCall(operation, keyOnly, b, layout, data, dataLength, keyBuffer, keyLength,
                         keyNumber, key);
  if (st != B_OK) return st;
  if ((st = e.Ready()) != B_OK) return st;

  switch (operation) {
    case B_INSERT: {
      std::vector<uint8_t> record;
      int64_t id = 0;
      for (int tries = 0;; ++tries) {
        record.assign(data, data + *dataLength);
        if ((st = e.Begin(!f->autoinc.empty())) != B_OK) return st;
        if ((st = AssignNumbers(*f, record, true)) != B_OK) return Abort(e, st);
        f->keys.Of(layout, record);
        if ((st = e.Insert(record, f->keys, id)) == B_OK) break;
        Abort(e, st);
        if (st != kDefinitionsChanged || tries > 0 || (st = e.Ready()) != B_OK) return Again(st);
      }
      if ((st = e.Commit()) != B_OK) return st;
      HandOverInserted(f->autoinc, *key, record, id, b, data, keyBuffer);
      WriteBlock(block, b);
      return B_OK;
    }
    case B_UPDATE: {
      std::vector<uint8_t> record;
      int64_t now = 0;
      for (int tries = 0;; ++tries) {
        record.assign(data, data + *dataLength);
        if ((st = e.Begin(!f->autoinc.empty())) != B_OK) return st;
        if ((st = AssignNumbers(*f, record, false)) != B_OK) return Abort(e, st);
        f->keys.Of(layout, record);
        if ((st = e.Update(b.recordId, b.changes, record, f->keys, now)) == B_OK) break;
        Abort(e, st);
        if (st != kDefinitionsChanged || tries > 0 || (st = e.Ready()) != B_OK) return Again(st);
      }
      if ((st = e.Commit()) != B_OK) return st;
      SetPosition(b, *key, record.data(), record.size(), b.recordId, now);
      WriteBlock(block, b);
      return B_OK;
    }
    case B_DELETE:
      if ((st = e.Begin(false)) != B_OK) return st;
      if ((st = e.Delete(b.recordId, b.changes)) != B_OK) return Abort(e, st);
      if ((st = e.Commit()) != B_OK) return st;
      b.flags = kPositioned;  // get next still continues from here
      WriteBlock(block, b);
      return B_OK;
    case B_GET_EQUAL:
    case B_GET_GE:
    case B_GET_FIRST:
    case B_GET_NEXT:
      return Read(*f, operation, keyOnly, *key, b, block, data, dataLength, keyBuffer);
    default: return B_INVALID_OPERATION;
  }
}

}  // namespace

int16_t recman::OnOpenFile(void* block, const std::function<int16_t(FileEngine&)>& body) {
  if (!block) return B_FILE_NOT_OPEN;
  if (InWaitHook()) return B_LOCKED;
  int16_t st;
  CauseCallStarts();
  {
    std::lock_guard<std::mutex> lock(Mutex());
    try {
      OpenFile* f = Lookup(ReadBlock(block));
      if (!f) st = B_FILE_NOT_OPEN;
      else if ((st = f->engine->Ready()) == B_OK) st = body(*f->engine);
    } catch (...) {
      st = B_IO_ERROR;
    }
  }
  CauseCallAnswers(st);
  CallEnded();
  return st;
}

extern "C" int16_t BTRCALL(uint16_t operation, void* positionBlock, void* dataBuffer,
                           uint16_t* dataLength, void* keyBuffer, uint8_t keyLength,
                           int8_t keyNumber) {
  if (!positionBlock) return B_FILE_NOT_OPEN;
  // The wait hook runs inside a call: a call from there would wait for itself.
  if (InWaitHook()) return B_LOCKED;
  int16_t st;
  CauseCallStarts();
  {
    std::lock_guard<std::mutex> lock(Mutex());
    try {
      st = Call(operation, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber);
    } catch (...) {  // out of memory: a status, never an exception into the caller
      st = B_IO_ERROR;
    }
  }
  CauseCallAnswers(st);
  CallEnded();
  return st;
}
