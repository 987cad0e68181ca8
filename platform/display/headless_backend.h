// The screen kept in memory. Driven by a script (TAVEN_DRIVE) it runs on the virtual clock
// and takes its input from the script; otherwise it runs on real time with no input.
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "driver.h"
#include "user/display_link.h"

namespace platform::display {

class HeadlessBackend : public DisplayBackend {
 public:
  // `drive`: a script file, "-" for standard input, or empty for an undriven run.
  static std::unique_ptr<HeadlessBackend> Create(const std::string& drive, std::string& error);
  ~HeadlessBackend() override;

  void WaitForEvents(std::optional<DWORD> deadline) override;
  void Present(const RECT& dirty) override;
  void Beep(UINT type) override;
  void Event(const std::string& line) override;

  // The program has returned from WinMain: acknowledge what is outstanding.
  void Finish();

 private:
  HeadlessBackend() = default;
  class Host;
  std::unique_ptr<std::ifstream> file_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<Driver> driver_;
};

}  // namespace platform::display
