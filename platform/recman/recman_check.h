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

}  // namespace recman
