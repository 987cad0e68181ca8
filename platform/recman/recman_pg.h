// Row-level access to server files for the tools (the engine itself is behind
// recman_engine.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recman_keys.h"
#include "recman_link.h"
#include "recman_tools.h"

namespace recman {

int16_t ServerDescribeFile(const std::string& linkPath, RecmanFileInfo& info, std::string& error);
int16_t ServerCheckFile(const std::string& linkPath, std::vector<std::string>& problems,
                        std::string& error);

// Row-level access, one consistent transaction per reader or writer.
struct StoredRow {
  int64_t id = 0;
  int64_t changes = 0;
  std::vector<uint8_t> data;
  std::vector<std::vector<uint8_t>> keys;  // stored key columns, in layout order
};

class RowReader {
 public:
  virtual ~RowReader() = default;
  virtual const FileLayout& Layout() const = 0;
  // Next row in insertion order; `end` set after the last one.
  virtual int16_t Next(StoredRow& row, bool& end, std::string& error) = 0;
  // (field offset, last number handed out) per auto-increment field.
  virtual int16_t Counters(std::vector<std::pair<uint16_t, uint64_t>>& out, std::string& error) = 0;
};

class RowWriter {
 public:
  virtual ~RowWriter() = default;  // rolls back unless committed
  virtual const FileLayout& Layout() const = 0;
  virtual int16_t Count(long long& records, std::string& error) = 0;
  virtual int16_t Put(const std::vector<uint8_t>& record, std::string& error) = 0;
  virtual int16_t SetCounter(uint16_t offset, uint64_t last, std::string& error) = 0;
  virtual int16_t Commit(std::string& error) = 0;
};

int16_t OpenServerReader(const Link& link, std::unique_ptr<RowReader>& out, std::string& error);
int16_t OpenServerWriter(const Link& link, std::unique_ptr<RowWriter>& out, std::string& error);

}  // namespace recman
