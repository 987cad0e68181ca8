/*
 * Puts a layer between SQLite and its default VFS that can make one chosen file call fail or kill
 * the process there. Installing it makes it the default, so connections opened afterwards without
 * naming a VFS pass through it. Arming sets the kind of call, its number and the effect; the
 * counted wrappers then ask Hit before forwarding to the real layer. The settings and counters are
 * global, shared by all files and connections, and a fault fires at most once per arming.
 */
#include "recman_fault_vfs.h"

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>

namespace recman_test {

namespace {

sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;
sqlite3_io_methods gMethods;

std::atomic<bool> gArmed{false}, gFired{false};
std::atomic<int> gNth{0};
FaultCall gCall = FaultCall::Any;
FaultEffect gEffect = FaultEffect::Eio;
// One counter for each kind, indexed by the enum's value; the Any slot counts the calls of all
// kinds together.
std::atomic<int> gSeen[5];

// SQLite allocates szOsFile bytes and passes them around as a sqlite3_file pointer, so base has to
// stay the first member for the casts to hold.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;  // the real file's storage follows this struct
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }

// Counts the call; true when this one is to fail. A kill never returns.
bool Hit(FaultCall call) {
  if (!gArmed) return false;
  // An Any call has no counter of its own, and counting it here as well would count it twice.
  int seen = call == FaultCall::Any ? 0 : ++gSeen[static_cast<int>(call)];
  int any = ++gSeen[static_cast<int>(FaultCall::Any)];
  // Counters start at 1 after arming, so number 0 never comes due and only counts. For read,
  // write, write, sync, write, the third Write is the fifth call, while the third Any is the
  // second write.
  bool due = !gFired && (gCall == FaultCall::Any ? any == gNth : gCall == call && seen == gNth);
  if (!due) return false;
  gFired = true;
  // SIGKILL cannot be caught, so no destructor or SQLite cleanup runs. The due operation has not
  // reached the real layer yet, and the files stay as the earlier calls left them.
  if (gEffect == FaultEffect::Kill) kill(getpid(), SIGKILL);
  return true;
}

// What SQLite's own layer answers for the error: only a write knows a full disk.
int Failure(FaultCall call) {
  // Chosen by the operation that failed, not by the armed kind: an Any fault that lands on a read
  // reports a read error.
  switch (call) {
    case FaultCall::Read: return SQLITE_IOERR_READ;
    case FaultCall::Write: return gEffect == FaultEffect::Enospc ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    case FaultCall::Sync: return SQLITE_IOERR_FSYNC;
    case FaultCall::Lock: return SQLITE_IOERR_LOCK;
    case FaultCall::Any: break;
  }
  return SQLITE_IOERR;
}

int Close(sqlite3_file* f) {
  // The answer is ignored here, as in Truncate, Unlock, Open and Delete: only a kill takes effect,
  // and otherwise the real call goes ahead.
  Hit(FaultCall::Any);
  int rc = Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
  f->pMethods = nullptr;
  return rc;
}
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
  // A failed read leaves the caller's buffer untouched.
  if (Hit(FaultCall::Read)) return Failure(FaultCall::Read);
  return Real(f)->pMethods->xRead(Real(f), p, n, at);
}
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
  // A failed write stores nothing at all, not even a part of the bytes.
  if (Hit(FaultCall::Write)) return Failure(FaultCall::Write);
  return Real(f)->pMethods->xWrite(Real(f), p, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  Hit(FaultCall::Any);
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (Hit(FaultCall::Sync)) return Failure(FaultCall::Sync);
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) {
  // The real lock is not taken, so the file keeps the level it had.
  if (Hit(FaultCall::Lock)) return Failure(FaultCall::Lock);
  return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
  Hit(FaultCall::Any);
  return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
// Pages read through a memory map come this way and do not count as Read.
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p) {
  return Real(f)->pMethods->xFetch(Real(f), at, n, p);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); }

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* f = reinterpret_cast<FaultFile*>(file);
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  // Cleared first so that a failed real open that sets no methods is recognised below.
  f->real->pMethods = nullptr;
  Hit(FaultCall::Any);
  // The name goes on as the same pointer because SQLite keeps URI parameters behind the string,
  // which a copy would lose. The real layer also gets itself as the VFS, not the wrapper.
  int rc = gReal->xOpen(gReal, name, f->real, flags, outFlags);
  // SQLite closes a file whose open failed only when it has methods.
  file->pMethods = f->real->pMethods ? &gMethods : nullptr;
  return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  // Deleting a rollback journal commits its transaction, so a kill here leaves the journal for the
  // next open to roll back.
  Hit(FaultCall::Any);
  return gReal->xDelete(gReal, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return gReal->xAccess(gReal, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return gReal->xFullPathname(gReal, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return gReal->xDlOpen(gReal, name); }
void DlError(sqlite3_vfs*, int n, char* out) { gReal->xDlError(gReal, n, out); }
void (*DlSym(sqlite3_vfs*, void* h, const char* name))(void) { return gReal->xDlSym(gReal, h, name); }
void DlClose(sqlite3_vfs*, void* h) { gReal->xDlClose(gReal, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return gReal->xRandomness(gReal, n, out); }
int Sleep(sqlite3_vfs*, int us) { return gReal->xSleep(gReal, us); }
int CurrentTime(sqlite3_vfs*, double* t) { return gReal->xCurrentTime(gReal, t); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return gReal->xGetLastError(gReal, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return gReal->xCurrentTimeInt64(gReal, t); }
int SetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr p) {
  return gReal->xSetSystemCall(gReal, name, p);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs*, const char* name) { return gReal->xGetSystemCall(gReal, name); }
const char* NextSystemCall(sqlite3_vfs*, const char* name) { return gReal->xNextSystemCall(gReal, name); }

}  // namespace

const char* FaultCallName(FaultCall call) {
  switch (call) {
    case FaultCall::Read: return "read";
    case FaultCall::Write: return "write";
    case FaultCall::Sync: return "sync";
    case FaultCall::Lock: return "lock";
    case FaultCall::Any: break;
  }
  return "call";
}

const char* FaultEffectName(FaultEffect effect) {
  switch (effect) {
    case FaultEffect::Eio: return "EIO";
    case FaultEffect::Enospc: return "ENOSPC";
    case FaultEffect::Kill: break;
  }
  return "SIGKILL";
}

void InstallFaultVfs() {
  // A second run would find this wrapper as the default and make it forward to itself without end.
  if (gReal) return;
  sqlite3_initialize();
  gReal = sqlite3_vfs_find(nullptr);
  gVfs = sqlite3_vfs{};
  gVfs.iVersion = 3;
  // Room for the wrapper's struct and, right behind it, the real file that Open places there.
  gVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + gReal->szOsFile;
  gVfs.mxPathname = gReal->mxPathname;
  gVfs.zName = "taven-fault";
  gVfs.xOpen = Open;
  gVfs.xDelete = Delete;
  gVfs.xAccess = Access;
  gVfs.xFullPathname = FullPathname;
  gVfs.xDlOpen = DlOpen;
  gVfs.xDlError = DlError;
  gVfs.xDlSym = DlSym;
  gVfs.xDlClose = DlClose;
  gVfs.xRandomness = Randomness;
  gVfs.xSleep = Sleep;
  gVfs.xCurrentTime = CurrentTime;
  gVfs.xGetLastError = GetLastError;
  gVfs.xCurrentTimeInt64 = CurrentTimeInt64;
  gVfs.xSetSystemCall = SetSystemCall;
  gVfs.xGetSystemCall = GetSystemCall;
  gVfs.xNextSystemCall = NextSystemCall;
  gMethods = sqlite3_io_methods{};
  // Version 3 promises the shared memory and fetch methods, which are forwarded without a check
  // that the real file has them.
  gMethods.iVersion = 3;
  gMethods.xClose = Close;
  gMethods.xRead = Read;
  gMethods.xWrite = Write;
  gMethods.xTruncate = Truncate;
  gMethods.xSync = Sync;
  gMethods.xFileSize = FileSize;
  gMethods.xLock = Lock;
  gMethods.xUnlock = Unlock;
  gMethods.xCheckReservedLock = CheckReservedLock;
  gMethods.xFileControl = FileControl;
  gMethods.xSectorSize = SectorSize;
  gMethods.xDeviceCharacteristics = DeviceCharacteristics;
  gMethods.xShmMap = ShmMap;
  gMethods.xShmLock = ShmLock;
  gMethods.xShmBarrier = ShmBarrier;
  gMethods.xShmUnmap = ShmUnmap;
  gMethods.xFetch = Fetch;
  gMethods.xUnfetch = Unfetch;
  sqlite3_vfs_register(&gVfs, 1);
}

void ArmFault(FaultCall call, int nth, FaultEffect effect) {
  // Disarmed first and armed last, so a call that sees the new arming also sees its settings and
  // cleared counters.
  gArmed = false;
  for (auto& s : gSeen) s = 0;
  gCall = call;
  gEffect = effect;
  gNth = nth;
  gFired = false;
  gArmed = true;
}

// The counters and the fired flag keep their values until the next arming, so they can be read
// afterwards.
void DisarmFault() { gArmed = false; }

int FaultCallsSeen(FaultCall call) { return gSeen[static_cast<int>(call)]; }

// True once the chosen call came due, even where the wrapper ignored the answer and the call went
// through.
bool FaultFired() { return gFired; }

}  // namespace recman_test
