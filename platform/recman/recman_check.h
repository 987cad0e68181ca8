// The checks of stored records and counters that the file check makes on either engine;
// each engine reads its rows and counters its own way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recman_keys.h"

namespace recman {

class RecordCheck {
 public:
  explicit RecordCheck(const FileLayout& layout);

  // One stored record: its length against the file's limits, its change counter and its
  // stored key columns (in layout order) against the record. Notes the numbers in use.
  void Record(int64_t id, int64_t changes, const uint8_t* data, size_t length,
              const std::vector<std::span<const uint8_t>>& keyColumns,
              std::vector<std::string>& problems);

  // The file's auto-increment fields, one counter each.
  const std::vector<AutoIncField>& Counters() const { return counters_; }
  // After all records: counter `i` as stored (`found` false when it is missing) against
  // the highest number in use.
  void Counter(size_t i, bool found, uint64_t last, std::vector<std::string>& problems) const;

 private:
  const FileLayout& layout_;
  std::vector<AutoIncField> counters_;
  std::vector<uint64_t> highest_;
};

// The text index's entries against the records, on either engine: where the index is built
// (ids up to `built` and above `highest`) every record has its words, and they are the
// record's; records in between may have them already (written since).
class TextCheck {
 public:
  TextCheck(uint64_t built, uint64_t highest) : built_(built), highest_(highest) {}
  // Record `id`: whether it has words in the index and whether they are its record's.
  void Record(int64_t id, bool stored, bool agree, std::vector<std::string>& problems) const;
  // Words kept for an id that has no record.
  void Stray(int64_t id, std::vector<std::string>& problems) const;

 private:
  uint64_t built_, highest_;
};

}  // namespace recman
