#include "recman_position.h"

#include <algorithm>
#include <cstring>

namespace recman {

PositionBlock ReadBlock(const void* p) {
  PositionBlock b;
  std::memcpy(&b, p, sizeof b);
  return b;
}

void WriteBlock(void* p, const PositionBlock& b) { std::memcpy(p, &b, sizeof b); }

void SetPosition(PositionBlock& b, const KeyDef& k, const uint8_t* record, size_t length,
                 int64_t id, int64_t changes) {
  uint8_t raw[256];
  ExtractKey(k, record, length, raw);
  b.keyNumber = static_cast<int8_t>(k.number);
  b.encodedLength = static_cast<uint8_t>(EncodeKey(k, raw, b.encoded));
  b.recordId = id;
  b.changes = changes;
  b.flags = kPositioned | kCurrent;
}

void ReturnKey(const KeyDef& k, const uint8_t* record, size_t length, void* keyBuffer) {
  uint8_t raw[256];
  ExtractKey(k, record, length, raw);
  std::memcpy(keyBuffer, raw, k.RawLength());
}

int16_t HandOver(const KeyDef& k, const uint8_t* record, size_t length, int64_t id,
                 int64_t changes, PositionBlock& b, void* data, uint16_t* dataLength,
                 void* keyBuffer) {
  size_t room = *dataLength;
  size_t n = std::min(length, room);
  if (n) std::memcpy(data, record, n);
  *dataLength = static_cast<uint16_t>(n);
  ReturnKey(k, record, length, keyBuffer);
  SetPosition(b, k, record, length, id, changes);
  return length > room ? B_BUFFER_TOO_SHORT : B_OK;
}

bool LengthAllowed(const FileLayout& l, uint16_t n) { return n >= l.minLength && n <= l.maxLength; }

}  // namespace recman
