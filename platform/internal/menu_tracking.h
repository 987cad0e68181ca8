// The item the menu loop highlights, for the accessibility tree (platform/access): the
// owner window, the menu holding the item and its position there. False while no menu is
// open or nothing in it is highlighted.
#pragma once

#include "windows.h"

namespace platform::menu {

bool HighlightedMenuItem(HWND& owner, HMENU& menu, int& position);

}  // namespace platform::menu
