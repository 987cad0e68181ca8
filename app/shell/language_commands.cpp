/*
 * Merges a language library's extra menu items into the main menu and loads its extra accelerator
 * table. The library's menu is only a source: its first popup is copied item by item, then the
 * loaded menu is destroyed.
 */
#include "language_commands.h"

#include "commands.h"
#include "language_ids.h"
#include "program_state.h"

// The popup that holds command `id`, or 0.
static HMENU PopupHolding(HMENU bar, UINT id) {
  const int popups = GetMenuItemCount(bar);
  for (int p = 0; p < popups; ++p) {
    const HMENU popup = GetSubMenu(bar, p);
    if (popup && GetMenuState(popup, id, MF_BYCOMMAND) != static_cast<UINT>(-1)) return popup;
  }
  return HMENU();
}

void AddLanguageMenuItems(HMENU menu) {
  const HMENU additions = LoadMenu(app.languageLibrary, MAKEINTRESOURCE(IDM_MESSAGE_ADDITIONS));
  if (!additions) return;
  const HMENU from = GetSubMenu(additions, 0);
  const HMENU to = PopupHolding(menu, CmdView);
  // With either popup missing the count is 0: nothing is copied, but the loaded menu is still
  // destroyed below.
  const int count = from && to ? GetMenuItemCount(from) : 0;
  for (int i = 0; i < count; ++i) {
    const UINT id = GetMenuItemID(from, i);
    const UINT state = GetMenuState(from, static_cast<UINT>(i), MF_BYPOSITION);
    if (state & MF_SEPARATOR) {
      AppendMenu(to, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    char text[128] = "";
    GetMenuString(from, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    AppendMenu(to, MF_STRING, id, text);
  }
  DestroyMenu(additions);
}

HACCEL LoadLanguageAccelerators() {
  return LoadAccelerators(app.languageLibrary, MAKEINTRESOURCE(IDA_MESSAGE_ADDITIONS));
}
