// Menu objects, the menu bar, popup menus and accelerator tables.
#pragma once

#include <string>
#include <vector>

#include "../../kernel/resource_templates.h"
#include "windows.h"

namespace platform::menu {

struct Item {
  std::string text;  // label; a TAB separates the key hint
  UINT id = 0;
  UINT flags = 0;    // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR, MF_HILITE ...
  HMENU sub{};       // MF_POPUP
};

struct Menu {
  bool popup = false;
  bool system = false;
  std::vector<Item> items;
};

Menu* Find(HMENU menu);
// The menu holding the item with this command (searching popups too) and its position.
bool FindCommand(HMENU menu, UINT id, HMENU& holder, int& position);

HMENU FromTemplate(const std::vector<res::MenuItem>& items, bool popup);
HACCEL CreateAcceleratorTable(const std::vector<res::AccelEntry>& entries);
void DestroyAcceleratorTable(HACCEL table);

void RegisterMenuClasses();
// The bar's last painted place belongs to the window's old menu.
void ForgetBar(HWND window);
void InstallMenuBarHooks();

// Updates the system menu's greyed items for the window's state.
void RefreshSystemMenu(HWND window, HMENU sysMenu);

}  // namespace platform::menu
