/*
 * Turns environment settings into the display's options and works out whole scale factors.
 * ReadDisplayOptions settles the script and the display kind first, since later checks depend on
 * them, then reads size and scale. It fills a local result and hands it over only at the end, so a
 * failure leaves the caller's options as they were.
 */
#include "display_options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace platform::display {
namespace {

// The whole text must be a number within the limits: "768x2" fails because parsing stops at the x.
// `value` may be changed even when the answer is false.
bool ParseWhole(const std::string& s, int minimum, int maximum, int& value) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && value >= minimum &&
         value <= maximum;
}

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

int ScaleForDensity(float dpi) {
  // Written this way round so that NaN is caught as well as zero and negative values.
  if (!(dpi > 0)) return 1;
  // Adding half of 96 before the cut rounds to the nearest factor: 143 gives 191/96, so 1, and 144
  // gives 192/96, so 2.
  const int factor = static_cast<int>((dpi + 48.0f) / 96.0f);
  return factor < 1 ? 1 : factor > 8 ? 8 : factor;
}

int ScaleFromDesktopSettings(const char* xftDpi, const char* gdkScale, const char* qtScale) {
  auto number = [](const char* text) -> float {
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    // A number may be followed by a blank or line end, but "2x" counts as not given.
    return end != text && (*end == '\0' || *end == ' ' || *end == '\n') ? value : 0;
  };
  if (const float dpi = number(xftDpi); dpi > 0) return ScaleForDensity(dpi);
  // A factor below 0.5 is passed over for the next one; 1.5 rounds to 2.
  for (const char* factor : {gdkScale, qtScale})
    if (const float f = number(factor); f >= 0.5f) return std::clamp(int(f + 0.5f), 1, 8);
  return 1;
}

bool ReadDisplayOptions(const std::function<const char*(const char*)>& env,
                        DisplayOptions& options, std::string& error) {
  DisplayOptions result;
  const char* drive = env("TAVEN_DRIVE");
  if (Set(drive)) result.drive = drive;

  const char* display = env("TAVEN_DISPLAY");
  if (Set(display)) {
    const std::string name = display;
    if (name == "sdl") {
      result.kind = DisplayKind::Sdl;
    } else if (name == "sdl-screen") {
      result.kind = DisplayKind::SdlScreen;
    } else if (name == "headless") {
      result.kind = DisplayKind::Headless;
    } else {
      error = "TAVEN_DISPLAY: unknown display '" + name + "' (use sdl, sdl-screen or headless)";
      return false;
    }
  } else if (!result.drive.empty()) {
    // A script drives the headless display only; asking for it means that display.
    result.kind = DisplayKind::Headless;
  } else if (Set(env("DISPLAY")) || Set(env("WAYLAND_DISPLAY"))) {
    result.kind = DisplayKind::Sdl;
  } else {
    error = kNoDisplayLine;
    return false;
  }
  if (result.kind != DisplayKind::Headless && !result.drive.empty()) {
    error = "TAVEN_DRIVE drives the headless display: set TAVEN_DISPLAY=headless or unset TAVEN_DRIVE";
    return false;
  }

  if (const char* screen = env("TAVEN_SCREEN"); Set(screen)) {
    const std::string s = screen;
    // Splits at the first x: "1024x768" gives "1024" and "768". Without an x the size is refused.
    const size_t x = s.find_first_of("xX");
    if (x == std::string::npos || !ParseWhole(s.substr(0, x), 64, 8192, result.width) ||
        !ParseWhole(s.substr(x + 1), 64, 8192, result.height)) {
      error = "TAVEN_SCREEN: expected WIDTHxHEIGHT between 64 and 8192, such as 1024x768";
      return false;
    }
  }
  if (const char* scale = env("TAVEN_SCALE"); Set(scale)) {
    if (!ParseWhole(scale, 1, 8, result.scale)) {
      error = "TAVEN_SCALE: expected a whole factor from 1 to 8";
      return false;
    }
  }
  // Comes after the check, so a bad TAVEN_SCALE still fails a headless run.
  if (result.kind == DisplayKind::Headless) result.scale = 1;  // screenshots are the screen's pixels
  options = std::move(result);
  return true;
}

}  // namespace platform::display
