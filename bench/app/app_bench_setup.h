// What the program's benchmarks share: one data set built once through the record manager,
// the window system with the real main window on it, and a count of every record manager
// call the program makes (the executable wraps BTRCALL at link time).
#pragma once

#include <cstdint>
#include <string>

#include "windows.h"

namespace appbench {

inline constexpr int kUsers = 5000;           // ADR.DBD, ADMIN and BENCH among them
inline constexpr int kRecords = 100000;       // STATUS.DBD
inline constexpr int kUserMessages = 10000;   // of those, BENCH's
inline constexpr int kVisibleRows = 40;       // rows the main window's list shows
inline constexpr char kBenchUser[] = "BENCH";
inline constexpr char kBenchPassword[] = "SECRET";
inline constexpr int kBigUserMessages = 100000;  // BIG's, in a store of his own
inline constexpr char kBigUser[] = "BIG";
inline constexpr int kMillionMessages = 1000000;  // BIG's again, in a store of a million

// Calls that went through BTRCALL, by operation and key number.
struct CallCounts {
  uint64_t total = 0;
  uint64_t failed = 0;  // any status other than 0, 4 (not found), 9 (end) and 22 (buffer short)
  int16_t lastFailure = 0;
  uint64_t byOperation[64] = {};
  uint64_t byOperationKey[64][16] = {};
};
CallCounts& Calls();
void ResetCalls();

[[noreturn]] void Fatal(const std::string& what);

// The built program's folder (TAVEN_OUT, else the build's output folder).
std::string OutputDirectory();

// A directory on disk with ADR.DBD and STATUS.DBD, built on first use; ends with '/'.
const std::string& DataDirectory();
// A second directory on disk: the same ADR.DBD, and a STATUS.DBD of BIG's 100,000 messages
// (dates over four years, both copy types, every status) and its text index. Built on
// first use.
const std::string& BigDataDirectory();
// A third directory: the same ADR.DBD and a STATUS.DBD of BIG's 1,000,000 messages with
// its text index, made once and kept under the build folder (bench-cache/million/), since
// it takes minutes; a kept store without the index gains it.
const std::string& MillionDataDirectory();
// Copies the data set's files (ADR.DBD, STATUS.DBD and the office value that the
// password hashes need) from one directory to another; `store` false leaves STATUS.DBD.
void CopyDataFiles(const std::string& from, const std::string& to, bool store = true);
// A new temporary directory on disk; ends with '/'. Removed at exit.
std::string NewTemporaryDirectory(const std::string& stem);

// The window system with the program's main window as CreateMainWindow makes it, logged in
// as BENCH on DataDirectory(), its list sized to kVisibleRows rows. Made on first use.
void StartMainWindow();

}  // namespace appbench
