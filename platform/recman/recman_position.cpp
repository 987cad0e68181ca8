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
  b.keyNumber = static_cast<int8_t>(k.number);
  b.encodedLength = static_cast<uint8_t>(RecordKey(k, record, length, b.encoded));
  b.recordId = id;
  b.changes = changes;
  b.flags = kPositioned | kCurrent;
}

namespace {

// The seek's own order holds: an engine whose index is damaged may land on an entry
// before the position, and a walk that went back could run for ever.
bool WhereSought(Seek seek, const uint8_t* search, size_t searchLength, const PositionBlock& b,
                 std::span<const uint8_t> entry, int64_t id) {
  switch (seek) {
    case Seek::Equal:
      return CompareEncoded(entry.data(), entry.size(), search, searchLength) == 0;
    case Seek::AtOrAfter:
      return CompareEncoded(entry.data(), entry.size(), search, searchLength) >= 0;
    case Seek::First: return true;
    case Seek::After: {
      int c = CompareEncoded(entry.data(), entry.size(), b.encoded, b.encodedLength);
      return c > 0 || (c == 0 && id > b.recordId);
    }
  }
  return false;
}

bool RecordMatchesItsKeys(const FileLayout& layout, const FoundRow& row) {
  if (row.length < layout.minLength || row.length > layout.maxLength) return false;
  uint8_t encoded[kMaxEncodedKey];
  for (size_t i = 0; i < layout.keys.size(); ++i) {
    size_t n = RecordKey(layout.keys[i], row.data, row.length, encoded);
    if (CompareEncoded(encoded, n, row.keys[i].data(), row.keys[i].size()) != 0) return false;
  }
  return true;
}

// Puts the position on the index entry the seek landed on, with nothing current yet. An
// entry outside the seek leaves no position: get next answers 8 rather than meet the same
// entry again.
bool Place(const FileLayout& layout, const KeyDef& k, Seek seek, const uint8_t* search,
           size_t searchLength, const FoundRow& row, PositionBlock& b) {
  std::span<const uint8_t> entry = row.keys[static_cast<size_t>(&k - layout.keys.data())];
  if (entry.size() > kMaxEncodedKey || !WhereSought(seek, search, searchLength, b, entry, row.id)) {
    b.flags = 0;
    return false;
  }
  b.keyNumber = static_cast<int8_t>(k.number);
  b.encodedLength = static_cast<uint8_t>(entry.size());
  if (!entry.empty()) std::memcpy(b.encoded, entry.data(), entry.size());
  b.recordId = row.id;
  b.changes = row.changes;
  b.flags = kPositioned;
  return true;
}

}  // namespace

int16_t HandOver(const FileLayout& layout, const KeyDef& k, Seek seek, const uint8_t* search,
                 size_t searchLength, const FoundRow& row, PositionBlock& b, void* data,
                 uint16_t* dataLength, void* keyBuffer) {
  if (!Place(layout, k, seek, search, searchLength, row, b)) return B_NOT_A_RECORD_FILE;
  if (!RecordMatchesItsKeys(layout, row)) {
    // Get next goes on after the damaged record; update and delete cannot reach it.
    b.flags = kPositioned;
    return B_NOT_A_RECORD_FILE;
  }
  b.flags = kPositioned | kCurrent;
  size_t room = *dataLength;
  size_t n = std::min(row.length, room);
  if (n) std::memcpy(data, row.data, n);
  *dataLength = static_cast<uint16_t>(n);
  ReturnKey(k, row.data, row.length, keyBuffer);
  return row.length > room ? B_BUFFER_TOO_SHORT : B_OK;
}

int16_t HandOverKey(const FileLayout& layout, const KeyDef& k, Seek seek, const uint8_t* search,
                    size_t searchLength, const FoundRow& row, PositionBlock& b, void* keyBuffer) {
  if (!Place(layout, k, seek, search, searchLength, row, b)) return B_NOT_A_RECORD_FILE;
  // Get next goes on after the entry whatever it holds; there is never a current record.
  if (!KeyDecodes(k)) {
    if (!row.data || !RecordMatchesItsKeys(layout, row)) return B_NOT_A_RECORD_FILE;
    ReturnKey(k, row.data, row.length, keyBuffer);
    return B_OK;
  }
  std::span<const uint8_t> entry = row.keys[static_cast<size_t>(&k - layout.keys.data())];
  uint8_t raw[256];
  if (!DecodeKey(k, entry.data(), entry.size(), raw)) return B_NOT_A_RECORD_FILE;
  std::memcpy(keyBuffer, raw, k.RawLength());
  return B_OK;
}

void HandOverInserted(const std::vector<AutoIncField>& autoinc, const KeyDef& k,
                      const std::vector<uint8_t>& record, int64_t id, PositionBlock& b,
                      uint8_t* data, void* keyBuffer) {
  for (const AutoIncField& a : autoinc) std::memcpy(data + a.offset, record.data() + a.offset, a.length);
  SetPosition(b, k, record.data(), record.size(), id, 0);
  ReturnKey(k, record.data(), record.size(), keyBuffer);
}

bool LengthAllowed(const FileLayout& l, uint16_t n) { return n >= l.minLength && n <= l.maxLength; }

int16_t CheckCall(uint16_t operation, bool keyOnly, const PositionBlock& b, const FileLayout& layout,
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
  if (!keyBuffer || (!keyOnly && (!data || !dataLength))) return B_INVALID_OPERATION;
  if (keyLength < key->RawLength()) return B_KEY_BUFFER_TOO_SHORT;
  if (operation == B_INSERT && !LengthAllowed(layout, *dataLength)) return B_BUFFER_TOO_SHORT;
  return B_OK;
}

}  // namespace recman
