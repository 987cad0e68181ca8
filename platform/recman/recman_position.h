// The caller's position block and what a call hands back to its caller: the same on both
// engines.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "recman.h"
#include "recman_keys.h"

namespace recman {

constexpr uint8_t kPositioned = 1;  // a position exists for get next
constexpr uint8_t kCurrent = 2;     // the record at the position may be updated

// The caller's 128 bytes, copied in and out (the caller's buffer has no alignment).
struct PositionBlock {
  uint32_t magic;  // a block of this record manager
  uint32_t slot;
  uint32_t generation;
  int8_t keyNumber;
  uint8_t flags;
  uint8_t encodedLength;
  uint8_t reserved;
  int64_t recordId;
  int64_t changes;  // change counter of that record when it was read
  uint8_t encoded[kMaxEncodedKey];
};
static_assert(sizeof(PositionBlock) == kPositionBlockSize, "position block is 128 bytes");

PositionBlock ReadBlock(const void* p);
void WriteBlock(void* p, const PositionBlock& b);

// The open file a block names: a live slot of this process with the block's generation.
template <class File>
File* FindOpenFile(const PositionBlock& b, uint32_t magic,
                   const std::vector<std::unique_ptr<File>>& slots, pid_t pid) {
  if (b.magic != magic || b.slot >= slots.size()) return nullptr;
  File* f = slots[b.slot].get();
  if (!f || f->generation != b.generation || f->ownerPid != pid) return nullptr;
  return f;
}

// Puts a newly opened file (its generation and owner set) in the first free slot and
// writes the block that names it, with no position yet.
template <class File>
void AddOpenFile(std::vector<std::unique_ptr<File>>& slots, std::unique_ptr<File> f,
                 uint32_t magic, void* block) {
  size_t slot = 0;
  while (slot < slots.size() && slots[slot]) ++slot;
  if (slot == slots.size()) slots.emplace_back();
  PositionBlock n{};
  n.magic = magic;
  n.slot = static_cast<uint32_t>(slot);
  n.generation = f->generation;
  n.keyNumber = -1;
  slots[slot] = std::move(f);
  WriteBlock(block, n);
}

// Positions the block on a record: get next continues after it in the order of `k`, and
// update and delete may change it while its change counter is still `changes`.
void SetPosition(PositionBlock& b, const KeyDef& k, const uint8_t* record, size_t length,
                 int64_t id, int64_t changes);

// How a read seeks in the order of its key.
enum class Seek : uint8_t {
  Equal,      // the first entry equal to the search value
  AtOrAfter,  // the first entry at or after it
  First,      // the first entry of the key
  After,      // the first entry strictly after the block's position (get next)
};

// A row as its engine found it: the record, its change counter and its key columns as
// stored, in layout order. The column of the key read by is the index entry the seek
// landed on. A row read for its key alone has no record (data null, change counter 0)
// and only that column.
struct FoundRow {
  int64_t id = 0;
  int64_t changes = 0;
  const uint8_t* data = nullptr;
  size_t length = 0;
  std::vector<std::span<const uint8_t>> keys;
};

// Hands a row that a seek found to the caller: as much of the record as fits in the data
// buffer, its key, and the position on the index entry walked (never on a value
// recomputed from the record). A row that lies outside what the seek asked for, or whose
// record disagrees with its stored key columns or its file's limits, is damage: 30, and
// nothing is handed out. Returns 0, 22 when the record did not fit, or 30.
int16_t HandOver(const FileLayout& layout, const KeyDef& k, Seek seek, const uint8_t* search,
                 size_t searchLength, const FoundRow& row, PositionBlock& b, void* data,
                 uint16_t* dataLength, void* keyBuffer);
// Hands the key of a row that a key-only read found to the caller, and the position on
// its index entry, with no current record (nothing to update or delete). The value comes
// from the stored column itself unless the key is folded (then from the record, checked
// as a plain read checks it). An entry outside the seek or a column that holds no value
// of the key is damage: 30, and nothing is handed out. Returns 0 or 30.
int16_t HandOverKey(const FileLayout& layout, const KeyDef& k, Seek seek, const uint8_t* search,
                    size_t searchLength, const FoundRow& row, PositionBlock& b, void* keyBuffer);
// Tells the caller what an insert made of its record: the numbers its auto-increment fields
// were given (in its data buffer), its key and the position on it.
void HandOverInserted(const std::vector<AutoIncField>& autoinc, const KeyDef& k,
                      const std::vector<uint8_t>& record, int64_t id, PositionBlock& b,
                      uint8_t* data, void* keyBuffer);

bool LengthAllowed(const FileLayout& l, uint16_t n);

// The checks a call on an open file makes before it goes to the file, in the order that
// decides the status of a call with several faults. Sets `key` to the key the call goes
// by: the caller's key number for insert and the first reads, the key of the block's
// position for get next, update and delete. A key-only read (`keyOnly`, with the get
// operation it adds to) needs no data buffer or length. Returns 0 or the status.
int16_t CheckCall(uint16_t operation, bool keyOnly, const PositionBlock& b, const FileLayout& layout,
                  const void* data, const uint16_t* dataLength, const void* keyBuffer,
                  uint8_t keyLength, int8_t keyNumber, const KeyDef*& key);

}  // namespace recman
