// Child processes for the display tests: the test program driven over pipes, and Xvfb.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace display_test {

class ChildProcess {
 public:
  // Starts `argv` with the current environment changed by `env` (an empty value unsets),
  // standard input and output connected to pipes (standard error is inherited).
  bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             std::string& error);
  ~ChildProcess();

  void Send(const std::string& line);  // writes line + '\n'
  void CloseInput();
  // The next output line, or nullopt at end of output or when none arrives in `limitMs`
  // (a guard against a hung child, not a measurement).
  std::optional<std::string> ReadLine(int limitMs = 60000);
  // Lines up to and including the first that starts with "ok " or "error ".
  std::vector<std::string> ReadUntilAck(int limitMs = 60000);
  // Waits for the exit and answers the exit code (-1 for a signal or a child still running
  // after `limitMs`, which is then killed).
  int Wait(int limitMs = 60000);
  // Asks the child to end (SIGTERM) and waits for it.
  int Stop(int limitMs = 20000);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// An 8-bit RGB image.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {  // 0xRRGGBB
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
};

bool ReadPng(const std::string& path, Image& image, std::string& error);
bool WritePngFile(const std::string& path, const Image& image);

// ASAN_OPTIONS for a child that runs SDL: the X input method and D-Bus libraries SDL loads
// keep a few blocks to the end (and are unloaded before the leak check could name them).
// The layer's own leaks are checked by the headless runs.
std::string AsanOptionsWithoutLeakCheck();

std::string MakeTempDir();
std::string FindInPath(const std::string& program);  // empty when not found

}  // namespace display_test
