// What the driver's `list` and `menu` commands print: the state a test wants to see that
// the window listing does not show.
#pragma once

#include <string>

#include "windows.h"

namespace platform::display {

// One line per item of a list box: `item INDEX DATA=0xXXXXXXXX selected|- "TEXT"`, then
// `count N current C` (C is -1 without a current selection). Empty when `list` is no window.
std::string DescribeList(HWND list);

// One line per item of the window's menu, depth first, nested items indented by two
// blanks: `popup "TEXT"` or `item ID "TEXT" checked|- grayed|-` or `separator`.
std::string DescribeMenu(HWND window);

}  // namespace platform::display
