// Waits for other workstations, counted once per user action, and what the caller sees
// while one lasts.
#pragma once

#include <chrono>
#include <cstdint>

#include "recman_api.h"

// Marks the start of a user action (a command, a key, a poll). Every wait for another
// workstation (the writers' turn, the commit byte, SQLite's lock) until the next mark ends
// within one lock wait counted from the first of them; once that has passed, further
// waits in the action give up at once (85). Without a mark each call has a lock wait of its
// own. An action whose lock wait ran out more than a lock wait ago (a dialog left open) is
// over: the next wait starts a new one.
RECMAN_API void RecmanStartAction();

// Called on the caller's thread about every 100 ms while a call waits for another
// workstation or for the server's answer (`waiting` true), and once with false when that
// wait ends. It runs inside the record manager's call: it may paint, it must not call the
// record manager (such a call answers 85 at once).
using RecmanWaitHook = void (*)(bool waiting);
RECMAN_API void RecmanSetWaitHook(RecmanWaitHook hook);

namespace recman {

using WaitClock = std::chrono::steady_clock;

// The end of a wait that starts now: `lockWaitMs` from now, or the action's deadline.
WaitClock::time_point WaitDeadline(int lockWaitMs);

// The lock wait a call that may wait on the server runs with: `lockWaitMs`, or once a wait
// of the action has begun what is left of its lock wait, rounded up to half a second (1 ms
// once it has passed: a call that finds nothing locked still goes through).
int LockWaitLeft(int lockWaitMs);
// A wait found out after it began at `started` (an answer of the server slow to come):
// the action's lock wait is counted from then.
void WaitBegan(WaitClock::time_point started, int lockWaitMs);

// Inside a wait that began at `started`: tells the hook, every ~100 ms once the wait has
// lasted that long, that the call waits.
void WaitTick(WaitClock::time_point started);
// At the end of a call: tells the hook that the wait is over, if it was told of one.
void CallEnded();

// Whether this thread is inside the wait hook (a call from there answers 85).
bool InWaitHook();

// The user action in progress: a number of its own for each mark, 0 before the first.
uint64_t CurrentAction();

}  // namespace recman
