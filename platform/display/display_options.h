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

// The factor for a display of `dpi` dots per inch: whole, so pixels stay crisp, and such that
// the system font (16 pixels at 96 dpi) is about as tall as the desktop's own text: 1 up to
// 143 dpi, 2 from 144, 3 from 240 ... at most 8; 1 when the density is not known.
int ScaleForDensity(float dpi);
// Where the screen reports no size of its own: the density or factor the desktop is set to,
// the first one given of the X resource Xft.dpi (`xftDpi`, "192"), GDK_SCALE (a whole
// factor) and QT_SCALE_FACTOR (rounded to a whole one); 1 without any (null or unusable).
int ScaleFromDesktopSettings(const char* xftDpi, const char* gdkScale, const char* qtScale);

// `env` answers a variable's value or null. On failure `error` is the one line to print.
bool ReadDisplayOptions(const std::function<const char*(const char*)>& env,
                        DisplayOptions& options, std::string& error);

}  // namespace platform::display
