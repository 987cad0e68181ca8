// What the display tests know about the test program: how to start it, its `windows`
// listing, and where it paints.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_process.h"

namespace display_test {

struct WindowLine {
  std::string handle, className, text, parent;
  int id = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool visible = false, enabled = false;
  unsigned long style = 0;
};

// Parses one line of the `windows` listing; false when it is not one.
bool ParseWindowLine(const std::string& line, WindowLine& window);
std::vector<WindowLine> ParseWindows(const std::vector<std::string>& lines);
const WindowLine* FindClass(const std::vector<WindowLine>& windows, const std::string& className);

std::string DemoPath();  // the test program's binary

// The pad's fixed place in the main window's client area.
inline constexpr int kPadClientX = 300;
inline constexpr int kPadClientY = 10;

}  // namespace display_test
