#include "recman_header_map.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace recman {

namespace {

// The live mappings, read by the signal handler: only atomics, no lock.
struct Slot {
  std::atomic<uintptr_t> page{0};
  std::atomic<bool> dead{false};
};
constexpr int kSlots = 1024;
Slot gSlots[kSlots];
std::atomic<size_t> gPageSize{0};

std::mutex gInstallMutex;
struct sigaction gPrevious {};  // what SIGBUS did before our handler

// A fault that is not ours, or a SIGBUS sent: what was there before handles it.
void Chain(int signal, siginfo_t* info, void* context) {
  const struct sigaction& before = gPrevious;
  if (before.sa_flags & SA_SIGINFO) {
    if (before.sa_sigaction) before.sa_sigaction(signal, info, context);
    return;
  }
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal);
    return;
  }
  if (before.sa_handler == SIG_IGN && info->si_code <= 0) return;  // sent, and ignored
  // The default action: for a fault the instruction runs again and ends the process;
  // a signal sent is raised again, delivered once this handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGBUS, &fallback, nullptr);
  if (info->si_code <= 0) raise(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const size_t size = gPageSize.load(std::memory_order_relaxed);
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  if (info->si_code > 0 && size) {  // a fault (the kernel's), not a signal someone sent
    for (Slot& s : gSlots) {
      const uintptr_t page = s.page.load(std::memory_order_acquire);
      if (page <= 1 || at < page || at >= page + size) continue;  // 1: a slot being filled
      // Zeros over the page that has lost its file: the load that faulted reads them.
      void* zeros = mmap(reinterpret_cast<void*>(page), size, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (zeros == MAP_FAILED) break;
      s.dead.store(true, std::memory_order_release);
      return;
    }
  }
  Chain(signal, info, context);
}

// Ours is SIGBUS's handler, chaining to whatever was there; installed again when a
// program has put its own in its place since (that one is then chained to).
bool Install() {
  std::lock_guard<std::mutex> lock(gInstallMutex);
  struct sigaction now {};
  if (sigaction(SIGBUS, nullptr, &now) != 0) return false;
  if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnBusError) return true;
  struct sigaction ours {};
  ours.sa_sigaction = OnBusError;
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&ours.sa_mask);
  gPrevious = now;
  return sigaction(SIGBUS, &ours, nullptr) == 0;
}

}  // namespace

bool HeaderMap::Map(int fd) {
  if (page_ || fd < 0) return false;
  long size = sysconf(_SC_PAGESIZE);
  if (size <= 0) return false;
  gPageSize.store(static_cast<size_t>(size), std::memory_order_relaxed);
  if (!Install()) return false;
  int slot = -1;
  for (int i = 0; i < kSlots && slot < 0; ++i) {
    uintptr_t free = 0;
    // Taken with a placeholder, so that no fault is matched against it before the mapping.
    if (gSlots[i].page.compare_exchange_strong(free, 1)) slot = i;
  }
  if (slot < 0) return false;
  void* m = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) {
    gSlots[slot].page.store(0);
    return false;
  }
  gSlots[slot].dead.store(false);
  gSlots[slot].page.store(reinterpret_cast<uintptr_t>(m), std::memory_order_release);
  slot_ = slot;
  page_ = static_cast<const volatile uint8_t*>(m);
  return true;
}

HeaderMap::~HeaderMap() {
  if (slot_ < 0) return;
  gSlots[slot_].page.store(0, std::memory_order_release);
  munmap(const_cast<uint8_t*>(page_), gPageSize.load());
}

bool HeaderMap::Read(size_t offset, uint8_t* out, size_t n) const {
  if (slot_ < 0 || gSlots[slot_].dead.load(std::memory_order_relaxed)) return false;
  for (size_t i = 0; i < n; ++i) out[i] = page_[offset + i];
  // A fault during the copy left zeros in it, and the mapping dead.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return !gSlots[slot_].dead.load(std::memory_order_acquire);
}

}  // namespace recman
