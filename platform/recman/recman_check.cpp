/*
 * Compares what a record file keeps beside its records (key columns, auto-increment counters,
 * words in the text index) with what the records themselves yield, and appends one line to the
 * caller's list for each disagreement. RecordCheck gathers state as it goes: each Record call
 * raises the highest number seen per counter, so Counter means something only after the last
 * record. TextCheck holds just two bounds and judges each id by itself.
 */
#include "recman_check.h"

#include <algorithm>
#include <cstring>

namespace recman {

namespace {

std::string Hex(const void* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) {
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

}  // namespace

// The layout is held by reference and must outlive the check. highest_ runs parallel to counters_.
RecordCheck::RecordCheck(const FileLayout& layout)
    : layout_(layout), counters_(AutoIncFields(layout)), highest_(counters_.size(), 0) {}

void RecordCheck::Record(int64_t id, int64_t changes, const uint8_t* data, size_t length,
                         const std::vector<std::span<const uint8_t>>& keyColumns,
                         std::vector<std::string>& problems) {
  std::string where = "record id " + std::to_string(id) + ": ";
  if (length < layout_.minLength || length > layout_.maxLength)
    problems.push_back(where + "length " + std::to_string(length) + " outside " +
                       std::to_string(layout_.minLength) + ".." + std::to_string(layout_.maxLength));
  if (changes < 0) problems.push_back(where + "negative change counter");
  uint8_t raw[256], enc[kMaxEncodedKey];
  for (size_t i = 0; i < layout_.keys.size(); ++i) {
    const KeyDef& k = layout_.keys[i];
    ExtractKey(k, data, length, raw);
    size_t n = EncodeKey(k, raw, enc);
    // Taken without a bounds check: the caller passes one span for each key of the layout, even
    // where the column is empty.
    std::span<const uint8_t> stored = keyColumns[i];
    if (stored.size() != n || (n && std::memcmp(stored.data(), enc, n) != 0))
      problems.push_back(where + "key " + std::to_string(k.number) + " column " +
                         Hex(stored.data(), stored.size()) + " does not match the record (" +
                         Hex(enc, n) + ")");
  }
  for (size_t i = 0; i < counters_.size(); ++i) {
    uint64_t v = 0;
    // The field is little-endian, so it is read from its last byte down: bytes 2C 01 give 0x012C,
    // 300. Bytes past the end of a short record count as zero.
    for (size_t b = counters_[i].length; b-- > 0;) {
      size_t at = counters_[i].offset + b;
      v = (v << 8) | (at < length ? data[at] : 0);
    }
    highest_[i] = std::max(highest_[i], v);
  }
}

void RecordCheck::Counter(size_t i, bool found, uint64_t last,
                          std::vector<std::string>& problems) const {
  std::string what = "auto-increment counter at offset " + std::to_string(counters_[i].offset);
  if (!found) problems.push_back(what + " missing");
  else if (last < highest_[i])
    problems.push_back(what + " is " + std::to_string(last) + " below the highest number in use " +
                       std::to_string(highest_[i]));
}

void TextCheck::Record(int64_t id, bool stored, bool agree, std::vector<std::string>& problems) const {
  const uint64_t u = static_cast<uint64_t>(id);
  // With built 100 and highest 250, id 180 may lack words, while ids 100 and 251 may not.
  const bool built = u <= built_ || u > highest_;
  std::string where = "record id " + std::to_string(id) + ": ";
  if (stored && !agree) problems.push_back(where + "its words in the text index do not match the record");
  else if (!stored && built) problems.push_back(where + "has no words in the text index");
}

void TextCheck::Stray(int64_t id, std::vector<std::string>& problems) const {
  problems.push_back("text index: words of record id " + std::to_string(id) + ", which is not in the file");
}

}  // namespace recman
