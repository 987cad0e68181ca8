// Key definitions of a record file and the encoding of key values into byte strings
// that sort with memcmp in key order (SQLite compares blobs that way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace recman {

enum class SegmentType : uint8_t { ZString = 0, UInt = 1, AutoInc = 2, Date = 3, Time = 4 };

struct Segment {
  uint16_t offset = 0;
  uint16_t length = 0;
  SegmentType type = SegmentType::ZString;
  bool descending = false;
  bool nocase = false;
};

struct KeyDef {
  int number = 0;
  bool unique = false;
  std::vector<Segment> segments;
  size_t RawLength() const;      // bytes of the key value as callers see it
  size_t EncodedLimit() const;   // longest encoded form
};

// A zstring field whose words the text index holds (`text OFFSET LENGTH`). It may reach
// into the variable part of a record: only the bytes stored count, up to its NUL.
struct TextField {
  uint16_t offset = 0;
  uint16_t length = 0;
  bool operator==(const TextField&) const = default;
};

struct FileLayout {
  bool fixed = true;
  uint16_t minLength = 0;
  uint16_t maxLength = 0;
  std::vector<KeyDef> keys;  // ascending key number
  std::vector<TextField> texts;  // ascending offset; none: the file has no text index
  const KeyDef* Find(int number) const;
};

// Room for an encoded key in the caller's position block.
constexpr size_t kMaxEncodedKey = 96;

// Whether two keys are defined alike (number, kind and every segment).
bool SameKey(const KeyDef& a, const KeyDef& b);
// The keys a file has gained since `opened` was read from it (`now`): those of `now` that
// `opened` lacks. False when a key of `opened` is gone or defined otherwise.
bool KeysAdded(const FileLayout& opened, const FileLayout& now, std::vector<KeyDef>& added);

const char* SegmentTypeName(SegmentType type);
bool ParseKeyDefinitions(const std::string& text, FileLayout& out, std::string& error);
bool ValidateLayout(const FileLayout& layout, std::string& error);
std::string LayoutToText(const FileLayout& layout);
// The words of a record's text fields as the text index holds them (RecmanFoldWords of
// each field, joined by a space).
std::string RecordWords(const FileLayout& layout, const uint8_t* record, size_t length);

// The key value (segments side by side) taken from a record of `recordLength` bytes;
// bytes past the record's end read as zero.
void ExtractKey(const KeyDef& key, const uint8_t* record, size_t recordLength, uint8_t* raw);
// Encodes a key value of RawLength() bytes; returns the encoded length.
size_t EncodeKey(const KeyDef& key, const uint8_t* raw, uint8_t* out);
// The key value (RawLength() bytes) that an encoded value stands for: the bytes a record
// holding it gives, except zeros after a zstring's NUL; a nocase segment comes back folded,
// as it is stored. False when `encoded` is no value of `key` (a damaged key column): too
// short, too long, a string without its terminator or longer than its segment.
bool DecodeKey(const KeyDef& key, const uint8_t* encoded, size_t length, uint8_t* raw);
// Whether a stored key value holds the caller's value itself: not when a segment is folded.
bool KeyDecodes(const KeyDef& key);
// The encoded value of `key` in a record: what its key column holds for it.
size_t RecordKey(const KeyDef& key, const uint8_t* record, size_t recordLength, uint8_t* out);
// The order of encoded values (and of key columns on both engines): bytewise, a value
// before any longer one it begins.
int CompareEncoded(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength);

// A field that keys number automatically; it has one counter however many keys name it.
struct AutoIncField {
  uint16_t offset;
  uint16_t length;
};
std::vector<AutoIncField> AutoIncFields(const FileLayout& layout);

// Unsigned little-endian numbers of 1 to 8 bytes, as records hold them.
uint64_t ReadLE(const uint8_t* p, size_t n);
void WriteLE(uint8_t* p, size_t n, uint64_t v);
// The highest number a field of `n` bytes can hold (counters are int64, so 8 bytes less).
uint64_t MaxFor(size_t n);

}  // namespace recman
