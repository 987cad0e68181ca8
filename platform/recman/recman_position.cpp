#include "recman_position.h"

#include <algorithm>
#include <cstring>

namespace recman {

namespace {

// The value of `k` in `record`, as the caller's key buffer gets it.
void ReturnKey(const KeyDef& k, const uint8_t* record, size_t length, void* keyBuffer) {
  uint8_t raw[256];
  ExtractKey(k, record, length, raw);
  std::memcpy(keyBuffer, raw, k.RawLength());
}

const KeyDef* KeyOf(const FileLayout& layout, int number) {
  return number >= 0 && number < 128 ? layout.Find(number) : nullptr;
}

}  // namespace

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
void HandOverInserted(const std::vector<AutoIncField>& autoinc, const KeyDef& k,
                      const std::vector<uint8_t>& record, int64_t id, PositionBlock& b,
                      uint8_t* data, void* keyBuffer) {
  for (const AutoIncField& a : autoinc) std::memcpy(data + a.offset, record.data() + a.offset, a.length);
  SetPosition(b, k, record.data(), record.size(), id, 0);
  ReturnKey(k, record.data(), record.size(), keyBuffer);
}

bool LengthAllowed(const FileLayout& l, uint16_t n) { return n >= l.minLength && n <= l.maxLength; }

int16_t CheckCall(uint16_t operation, const PositionBlock& b, const FileLayout& layout,
                  const void* data, const uint16_t* dataLength, const void* keyBuffer,
                  uint8_t keyLength, int8_t keyNumber, const KeyDef*& key) {
  key = nullptr;
  switch (operation) {
    case B_UPDATE:
    case B_DELETE:
      // Whatever key number is passed: the record is the one last read.
      if (!(b.flags & kCurrent)) return B_NO_CURRENT_RECORD;
      key = KeyOf(layout, b.keyNumber);
      if (!key) return B_NO_CURRENT_RECORD;
      if (operation == B_DELETE) return B_OK;
      if (!data || !dataLength) return B_INVALID_OPERATION;
      return LengthAllowed(layout, *dataLength) ? B_OK : B_BUFFER_TOO_SHORT;
    case B_GET_NEXT:
      // The order is that of the key last used for reading through this block.
      if (!(b.flags & kPositioned) || b.encodedLength > kMaxEncodedKey) return B_NO_CURRENT_RECORD;
      key = KeyOf(layout, b.keyNumber);
      if (!key) return B_NO_CURRENT_RECORD;
      break;
    case B_INSERT:
    case B_GET_EQUAL:
    case B_GET_GE:
    case B_GET_FIRST:
      key = KeyOf(layout, keyNumber);
      if (!key) return B_INVALID_KEY_NUMBER;
      break;
    default: return B_INVALID_OPERATION;
  }
  if (!data || !dataLength || !keyBuffer) return B_INVALID_OPERATION;
  if (keyLength < key->RawLength()) return B_KEY_BUFFER_TOO_SHORT;
  if (operation == B_INSERT && !LengthAllowed(layout, *dataLength)) return B_BUFFER_TOO_SHORT;
  return B_OK;
}

}  // namespace recman
