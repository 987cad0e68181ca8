// What the accessibility tree (platform/access) reads from the menu loop.
// The item the loop highlights: the owner window, the menu holding the item and its
// position there. False while no menu is open or nothing in it is highlighted.
#pragma once

#include "windows.h"

namespace platform::menu {

bool HighlightedMenuItem(HWND& owner, HMENU& menu, int& position);
// The popup window of an open TrackPopupMenu or system menu and the menu it shows (its
// submenus open in windows of their own); false while none is open. A menu bar's menus are
// the bar's, not this.
bool OpenPopupMenu(HWND& window, HMENU& menu);

}  // namespace platform::menu
