// How the menus and scroll bar modules take their place in a window's frame. The frame
// code owns the window record; the modules register these hooks when they are loaded.
#pragma once

#include "win_types.h"

namespace platform {

struct MenuBarHooks {
  int (*barHeight)(HWND window, int width);                    // 0 when the window has no menu
  void (*paintBar)(HWND window, HDC windowDC, const RECT& bar);  // bar in window coordinates
  void (*mouseDown)(HWND window, POINT screen);                // click in the bar
  bool (*keyActivate)(HWND window, UINT vkOrChar, bool isChar);  // Alt, F10, Alt+letter; true = handled
  void (*systemMenu)(HWND window, POINT screen);               // system-menu box clicked / Alt+Space
};
void SetMenuBarHooks(const MenuBarHooks& hooks);  // registered by the menus module at load

// The window record keeps the menu handle so the frame can ask for it.
void SetWindowMenuHandle(HWND window, HMENU menu);
HMENU GetWindowMenuHandle(HWND window);

// Standard scroll bars of WS_VSCROLL/WS_HSCROLL windows live in the frame too: the frame
// reserves SM_CXVSCROLL/SM_CYHSCROLL for them and asks the scroll bar module to paint
// and to handle presses. Any hook may be null.
struct ScrollBarHooks {
  void (*paintBar)(HWND window, HDC windowDC, const RECT& bar, bool vertical);  // window coordinates
  void (*mouseDown)(HWND window, POINT screen, bool vertical);
};
void SetScrollBarHooks(const ScrollBarHooks& hooks);
// The scroll bar module may hide a bar (ShowScrollBar, or an empty range); the frame
// then gives its space to the client area. Both are shown by default for the styles.
void SetScrollBarShown(HWND window, bool vertical, bool shown);
bool IsScrollBarShown(HWND window, bool vertical);

}  // namespace platform
