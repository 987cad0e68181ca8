// A layer under SQLite for tests: every file the record manager opens goes through it, and
// it fails one chosen call (the Nth read, write, sync or lock from the moment it is armed)
// as the disk would with EIO or ENOSPC, or kills the process there, to see what a crash at
// that moment leaves behind. Installed as SQLite's default file system, over the real one.
#pragma once

namespace recman_test {

enum class FaultCall { Read, Write, Sync, Lock, Any };  // Any: every call that touches a file
enum class FaultEffect { Eio, Enospc, Kill };

const char* FaultCallName(FaultCall call);
const char* FaultEffectName(FaultEffect effect);

// Idempotent; call before opening the files to be faulted.
void InstallFaultVfs();

// From now on, counts the calls of `call` and makes the `nth` of them (1 = the next) fail
// with `effect`. The fault fires once; later calls go through.
void ArmFault(FaultCall call, int nth, FaultEffect effect);
// Stops faulting and counting.
void DisarmFault();
// Calls of `call` seen since ArmFault, and whether the fault was delivered.
int FaultCallsSeen(FaultCall call);
bool FaultFired();

}  // namespace recman_test
