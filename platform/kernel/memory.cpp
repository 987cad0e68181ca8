// Local and global memory. Both heaps are tables of blocks behind 16-bit handles; a block
// keeps its bytes in one allocation that moves only when it is unlocked (or the caller
// allows a move with the MOVEABLE flag), as the platform promised for moveable blocks.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "win_kernel.h"

namespace {

constexpr DWORD kMaxGlobal = 64u * 1024 * 1024;

// One slot of a heap's table. A freed slot goes back to these defaults and is handed out again.
struct Block {
  bool used = false;
  UINT flags = 0;
  DWORD size = 0;
  unsigned locks = 0;
  unsigned char* bytes = nullptr;
};

class Heap {
 public:
  // Takes the lowest free slot and returns its number plus one, so that 0 can mean failure.
  WORD Alloc(UINT flags, DWORD bytes, DWORD limit) {
    if (bytes > limit) return 0;
    std::lock_guard lock(mutex_);
    size_t slot = 0;
    while (slot < blocks_.size() && blocks_[slot].used) ++slot;
    // The last usable slot is 0xFFFE, whose handle 0xFFFF still fits a WORD.
    if (slot >= 0xFFFF) return 0;
    // At least one byte is requested, so a null result means failure even for an empty block.
    unsigned char* p = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
    if (!p) return 0;
    if (flags & GMEM_ZEROINIT) std::memset(p, 0, bytes);
    if (slot == blocks_.size()) blocks_.emplace_back();
    blocks_[slot] = Block{true, static_cast<UINT>(flags & ~GMEM_ZEROINIT), bytes, 0, p};
    return static_cast<WORD>(slot + 1);
  }

  // The pointer is used after the mutex is released; the lock count is what keeps a growing
  // ReAlloc without GMEM_MOVEABLE from moving the bytes.
  void* Lock(WORD h) {
    std::lock_guard lock(mutex_);
    Block* b = Get(h);
    if (!b || b->size == 0) return nullptr;  // a discarded block has no bytes
    ++b->locks;
    return b->bytes;
  }

  // TRUE means still locked: after two locks the first unlock gives TRUE and the second FALSE. An
  // unknown or unlocked handle also gives FALSE.
  BOOL Unlock(WORD h) {
    std::lock_guard lock(mutex_);
    Block* b = Get(h);
    if (!b || b->locks == 0) return FALSE;
    --b->locks;
    return b->locks > 0 ? TRUE : FALSE;
  }

  // Returns 0 on success and the handle itself when it names no block.
  WORD Free(WORD h) {
    std::lock_guard lock(mutex_);
    Block* b = Get(h);
    if (!b) return h;
    std::free(b->bytes);
    *b = Block{};
    return 0;
  }

  WORD ReAlloc(WORD h, DWORD bytes, UINT flags, DWORD limit) {
    std::lock_guard lock(mutex_);
    Block* b = Get(h);
    if (!b) return 0;
    // With GMEM_MODIFY only the two flags change; the byte count is ignored.
    if (flags & GMEM_MODIFY) {
      b->flags = static_cast<UINT>((b->flags & ~(GMEM_MOVEABLE | GMEM_DISCARDABLE)) |
                                   (flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE)));
      return h;
    }
    if (bytes > limit) return 0;
    if (bytes > b->size && b->locks > 0 && !(flags & GMEM_MOVEABLE)) return 0;
    unsigned char* p = static_cast<unsigned char*>(std::realloc(b->bytes, bytes ? bytes : 1));
    // A failed realloc leaves the old bytes allocated, and the block still describes them.
    if (!p) return 0;
    // Only the added tail is cleared: growing from 10 to 16 bytes clears the last 6.
    if (bytes > b->size && (flags & GMEM_ZEROINIT)) std::memset(p + b->size, 0, bytes - b->size);
    b->bytes = p;
    b->size = bytes;
    return h;
  }

  DWORD Size(WORD h) {
    std::lock_guard lock(mutex_);
    Block* b = Get(h);
    return b ? b->size : 0;
  }

 private:
  // The caller holds mutex_. The pointer is good only until blocks_ grows, so it must not be kept
  // past the lock.
  Block* Get(WORD h) {
    if (h == 0 || h > blocks_.size() || !blocks_[h - 1u].used) return nullptr;
    return &blocks_[h - 1u];
  }
  std::mutex mutex_;
  std::vector<Block> blocks_;
};

// The two heaps number their blocks separately, so the same handle value can name a different
// block in each.
Heap& LocalHeap() {
  static Heap heap;
  return heap;
}
Heap& GlobalHeap() {
  static Heap heap;
  return heap;
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, UINT bytes) { return HLOCAL(LocalHeap().Alloc(flags, bytes, 0xFFFF)); }
void* LocalLock(HLOCAL mem) { return LocalHeap().Lock(mem); }
BOOL LocalUnlock(HLOCAL mem) { return LocalHeap().Unlock(mem); }
HLOCAL LocalFree(HLOCAL mem) { return HLOCAL(LocalHeap().Free(mem)); }
HLOCAL LocalReAlloc(HLOCAL mem, UINT bytes, UINT flags) {
  return HLOCAL(LocalHeap().ReAlloc(mem, bytes, flags, 0xFFFF));
}
UINT LocalSize(HLOCAL mem) { return static_cast<UINT>(LocalHeap().Size(mem)); }

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) { return HGLOBAL(GlobalHeap().Alloc(flags, bytes, kMaxGlobal)); }
void* GlobalLock(HGLOBAL mem) { return GlobalHeap().Lock(mem); }
BOOL GlobalUnlock(HGLOBAL mem) { return GlobalHeap().Unlock(mem); }
HGLOBAL GlobalFree(HGLOBAL mem) { return HGLOBAL(GlobalHeap().Free(mem)); }
HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags) {
  return HGLOBAL(GlobalHeap().ReAlloc(mem, bytes, flags, kMaxGlobal));
}
DWORD GlobalSize(HGLOBAL mem) { return GlobalHeap().Size(mem); }
