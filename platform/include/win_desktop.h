// The program on the user's desktop: calls of the layer's own that the platform lacks, for
// what the desktop shows around the program's windows. The headless display has no desktop
// and ignores them, so the program calls them unconditionally.
#pragma once

#include "win_types.h"

// The title the desktop shows for the top-level window `window` (its OS window's title bar
// and its entry in the window list). The window text, which our own caption draws and
// GetWindowText answers, stays as the program set it. Null or empty: the window text again.
PLATFORM_API void SetDesktopTitle(HWND window, LPCSTR title);

// A notification on the user's desktop (the freedesktop notification service of the
// session): a one-line `summary` and a `body`, Windows-1252. It never waits; where no
// service runs, nothing happens and nothing is reported.
PLATFORM_API void ShowDesktopNotification(LPCSTR summary, LPCSTR body);
