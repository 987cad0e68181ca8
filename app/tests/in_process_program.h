// The program's main window in the test's own process: the window system on the virtual
// clock with a display of the caller's, the program's state set for one user of a program
// directory. For tests and benchmarks that call the program's functions directly.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "../../platform/user/display_link.h"

// A display that shows nothing and waits for nothing.
class QuietDisplay : public platform::DisplayBackend {
 public:
  void WaitForEvents(std::optional<DWORD>) override {}
  void Present(const RECT&) override {}
  void Beep(UINT) override {}
};

// A display that answers every message box with its first button and keeps its text.
class AnsweringDisplay : public platform::DisplayBackend {
 public:
  void WaitForEvents(std::optional<DWORD>) override;
  void Present(const RECT&) override {}
  void Beep(UINT) override {}
  std::vector<std::string> boxes;
  int waits = 0;
};

// The window system up with `display`, `app` set for `user` in `directory` with the
// language library at `languageLibrary` loaded, and the main window's class registered;
// false when one of these fails. Creating the main window is the caller's.
bool StartProgramInProcess(platform::DisplayBackend& display, const std::string& directory, const char* user,
                           const std::string& languageLibrary);
// The main window (when there is one) destroyed, the library freed, the window system down.
void StopProgramInProcess();
// Hands on the messages queued (5,000 at most, so a window that keeps posting ends too).
void PumpMessages();
