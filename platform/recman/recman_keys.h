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

struct FileLayout {
  bool fixed = true;
  uint16_t minLength = 0;
  uint16_t maxLength = 0;
  std::vector<KeyDef> keys;  // ascending key number
  const KeyDef* Find(int number) const;
};

// Room for an encoded key in the caller's position block.
constexpr size_t kMaxEncodedKey = 96;

const char* SegmentTypeName(SegmentType type);
bool ParseKeyDefinitions(const std::string& text, FileLayout& out, std::string& error);
bool ValidateLayout(const FileLayout& layout, std::string& error);
std::string LayoutToText(const FileLayout& layout);

// The key value (segments side by side) taken from a record of `recordLength` bytes;
// bytes past the record's end read as zero.
void ExtractKey(const KeyDef& key, const uint8_t* record, size_t recordLength, uint8_t* raw);
// Encodes a key value of RawLength() bytes; returns the encoded length.
size_t EncodeKey(const KeyDef& key, const uint8_t* raw, uint8_t* out);

}  // namespace recman
