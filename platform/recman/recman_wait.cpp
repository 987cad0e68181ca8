#include "recman_wait.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

using recman::WaitClock;

std::mutex gMutex;
bool gMarked = false;    // the program marks its actions
bool gStarted = false;   // the action has waited: gDeadline holds
uint64_t gAction = 0;    // counts the actions marked
WaitClock::time_point gDeadline;
std::atomic<RecmanWaitHook> gHook{nullptr};
thread_local bool tInHook = false;
thread_local bool tWaited = false;  // the hook was told that this call waits
thread_local WaitClock::time_point tTold;

constexpr auto kTickEvery = std::chrono::milliseconds(100);

void Tell(bool waiting) {
  RecmanWaitHook hook = gHook;
  if (!hook || tInHook) return;
  tInHook = true;
  hook(waiting);
  tInHook = false;
}

}  // namespace

void RecmanStartAction() {
  std::lock_guard<std::mutex> lock(gMutex);
  gMarked = true;
  gStarted = false;
  ++gAction;
}

void RecmanSetWaitHook(RecmanWaitHook hook) { gHook = hook; }

namespace recman {

WaitClock::time_point WaitDeadline(int lockWaitMs) {
  auto now = WaitClock::now();
  auto own = now + std::chrono::milliseconds(lockWaitMs);
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gMarked) return own;
  if (gStarted && now > gDeadline + std::chrono::milliseconds(lockWaitMs)) gStarted = false;
  if (!gStarted) {
    gDeadline = own;
    gStarted = true;
  }
  return gDeadline;
}

int LockWaitLeft(int lockWaitMs) {
  auto now = WaitClock::now();
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gMarked || !gStarted || now > gDeadline + std::chrono::milliseconds(lockWaitMs)) return lockWaitMs;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(gDeadline - now).count();
  if (left <= 0) return 1;
  // In steps of half a second, so that the server's setting is not changed at every call.
  return static_cast<int>(std::min<long long>((left + 499) / 500 * 500, lockWaitMs));
}

void WaitBegan(WaitClock::time_point started, int lockWaitMs) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gMarked || (gStarted && started <= gDeadline + std::chrono::milliseconds(lockWaitMs))) return;
  gDeadline = started + std::chrono::milliseconds(lockWaitMs);
  gStarted = true;
}

void WaitTick(WaitClock::time_point started) {
  auto now = WaitClock::now();
  // A wait of a few milliseconds (a commit) is no wait to speak of.
  if (now - started < kTickEvery || now - tTold < kTickEvery) return;
  tTold = now;
  tWaited = true;
  Tell(true);
}

void CallEnded() {
  if (!tWaited) return;
  tWaited = false;
  tTold = {};
  Tell(false);
}

bool InWaitHook() { return tInHook; }

uint64_t CurrentAction() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gAction;
}

}  // namespace recman
