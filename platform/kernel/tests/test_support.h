// Helpers of the kernel tests: temporary folders and compiled resource scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kernel_test {

// A fresh folder of its own for one test, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const;
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::string path_;
};

// Compiles a resource script (relative image names are looked up in `dir`); the test fails
// on a compile error.
std::vector<uint8_t> Compile(const std::string& script, const std::string& dir = "");

// A script with every kind of statement; its pixel art must lie in `dir`.
std::string FullScript();
void WriteFullScriptImages(const TempDir& dir);

}  // namespace kernel_test
