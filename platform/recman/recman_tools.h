// Inspection of record files for recutil, tavenadm and tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recman_api.h"

struct RecmanFileInfo {
  std::string definitions;  // key definition text equivalent to the file's keys
  bool fixed = true;
  uint16_t minLength = 0;
  uint16_t maxLength = 0;
  long long recordCount = 0;
  std::vector<int> keyNumbers;
  // The text index (recman_text.h): whether the file has one, and how far it is built
  // (record ids: complete when built >= total).
  bool textIndex = false;
  unsigned long long textBuilt = 0;
  unsigned long long textTotal = 0;
};

// Reads the file's keys, limits and record count. Returns 0 or a status.
RECMAN_API int16_t RecmanDescribeFile(const std::string& path, RecmanFileInfo& info, std::string& error);

// SQLite's integrity check, then every record against its limits and its stored key
// columns, and the auto-increment counters against the numbers in use; a text index's
// words against the records (where it is built) and its own consistency. Returns 0 when
// the file could be checked (then `problems` is empty for a sound file) or a status.
RECMAN_API int16_t RecmanCheckFile(const std::string& path, std::vector<std::string>& problems,
                        std::string& error);

// Why the link file at `path` cannot be opened, read from its text without connecting
// (for tools that have only the open's status to go on); empty for a sound link or a
// file that is no link.
RECMAN_API std::string RecmanLinkProblem(const std::string& path);

// How long an operation waits for a file that other workstations hold locked before it
// gives up with status 85. Default 10000 ms; applies to files opened afterwards.
RECMAN_API void RecmanSetLockWait(int milliseconds);
