// win_desktop.h: the program's desktop calls, handed to the display.
#include "win_desktop.h"

#include <string>

#include "user/display_link.h"
#include "windows.h"

// Does nothing without a display, for a handle that is no window, or for a window with WS_CHILD. A
// null title goes on as an empty one.
void SetDesktopTitle(HWND window, LPCSTR title) {
  platform::DisplayBackend* display = platform::GetDisplayBackend();
  if (!display || !IsWindow(window) || (GetWindowLong(window, GWL_STYLE) & WS_CHILD)) return;
  display->SetDesktopTitle(window, title ? title : "");
}

// Here a null or empty name ends the call, since the place is kept under that name.
void KeepDesktopPlace(HWND window, LPCSTR name) {
  platform::DisplayBackend* display = platform::GetDisplayBackend();
  if (!display || !IsWindow(window) || !name || !*name || (GetWindowLong(window, GWL_STYLE) & WS_CHILD)) return;
  display->KeepPlace(window, name);
}

// Either text may be null; it goes on as an empty string.
void ShowDesktopNotification(LPCSTR summary, LPCSTR body) {
  platform::DisplayBackend* display = platform::GetDisplayBackend();
  if (!display) return;
  display->Notify(summary ? summary : "", body ? body : "");
}

void PaintWhileBusy() {
  if (platform::DisplayBackend* display = platform::GetDisplayBackend()) display->PaintWhileBusy();
}
