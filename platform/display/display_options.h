// Which display a run uses and how, from the environment (the program's command line
// stays its own).
#pragma once

#include <functional>
#include <string>

namespace platform::display {

inline constexpr const char* kNoDisplayLine =
    "no display: set TAVEN_DISPLAY=headless or start an X or Wayland session";

// Sdl: every top-level window an OS window of its own; SdlScreen: the whole screen in one.
enum class DisplayKind { Sdl, SdlScreen, Headless };

struct DisplayOptions {
  DisplayKind kind = DisplayKind::Headless;
  int width = 1024;   // the screen of SdlScreen and Headless; Sdl's is the desktop's
  int height = 768;
  int scale = 0;      // 0: from the display's density (sdl), 1 (headless)
  std::string drive;  // script file, "-" for standard input, empty: not driven
};

// `env` answers a variable's value or null. On failure `error` is the one line to print.
bool ReadDisplayOptions(const std::function<const char*(const char*)>& env,
                        DisplayOptions& options, std::string& error);

}  // namespace platform::display
