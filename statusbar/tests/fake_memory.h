// Global memory for the model's tests: counts locks, can refuse the n-th allocation.
#pragma once

#include <map>
#include <vector>

#include "status_model.h"

// A handle is a key in the block map, counted up from 0x40, and Free erases its entry, so whatever
// remains in the map is memory that has not been freed.
class FakeMemory : public BarMemory {
 public:
  HGLOBAL Alloc(DWORD bytes) override {
    ++allocations;
    // A refused call counts too, so failAt 2 refuses the second allocation and lets the third
    // through.
    if (failAt == allocations) return HGLOBAL();
    WORD handle = next++;
    blocks[handle] = Block{std::vector<char>(bytes, 0), 0};
    return HGLOBAL(handle);
  }
  void* Lock(HGLOBAL block) override {
    auto it = blocks.find(WORD(block));
    if (it == blocks.end()) return nullptr;
    ++it->second.locks;
    return it->second.bytes.data();
  }
  void Unlock(HGLOBAL block) override {
    auto it = blocks.find(WORD(block));
    if (it != blocks.end() && it->second.locks > 0) --it->second.locks;
  }
  void Free(HGLOBAL block) override { blocks.erase(WORD(block)); }

  int LockedBlocks() const {
    int n = 0;
    // Adds 1 per block still locked, however many locks it holds.
    for (const auto& [h, b] : blocks) n += b.locks > 0;
    return n;
  }
  size_t Size(HGLOBAL block) const {
    auto it = blocks.find(WORD(block));
    return it == blocks.end() ? 0 : it->second.bytes.size();
  }

  struct Block {
    std::vector<char> bytes;
    int locks;
  };
  std::map<WORD, Block> blocks;
  int allocations = 0;
  int failAt = 0;  // 1: the first allocation fails
  WORD next = 0x40;
};
