// The program on the user's desktop: calls of the layer's own that the platform lacks, for
// what the desktop shows around the program's windows. The headless display has no desktop
// and ignores them, so the program calls them unconditionally.
#pragma once

#include "win_types.h"

// The title the desktop shows for the top-level window `window` (its OS window's title bar
// and its entry in the window list). The window text, which our own caption draws and
// GetWindowText answers, stays as the program set it. Null or empty: the window text again.
PLATFORM_API void SetDesktopTitle(HWND window, LPCSTR title);

// For the program's only thread inside a long call (a wait for another workstation): the
// desktop's requests to draw the program's OS windows (one uncovered, exposed or made larger)
// are served from what the windows last painted, and what has been painted since is shown.
// Keys, the mouse and closes stay queued for the message loop; no window procedure runs.
PLATFORM_API void PaintWhileBusy();

// A notification on the user's desktop (the freedesktop notification service of the
// session): a one-line `summary` and a `body`, Windows-1252. It never waits; where no
// service runs, nothing happens and nothing is reported.
PLATFORM_API void ShowDesktopNotification(LPCSTR summary, LPCSTR body);

// Names for what a window draws itself, for assistive technology (a screen reader on the
// desktop's accessibility bus): the rows of an owner-drawn list, the buttons of a toolbar,
// the text of a status bar. `names` is called with the row or button index, or -1 for the
// window itself, and writes a NUL-terminated Windows-1252 text of at most `size` bytes into
// `buffer`, answering its length (0: no name). Null removes the window's namer.
typedef int (*ACCESSNAMEPROC)(HWND window, int item, LPSTR buffer, int size);
PLATFORM_API void SetAccessibleNames(HWND window, ACCESSNAMEPROC names);

// The desktop keeps the place and size of the top-level window `window` for this user of
// the workstation under `name`: a place kept before is taken now where it still fits the
// screen, and the window's place is kept again when it goes. Call before showing it.
PLATFORM_API void KeepDesktopPlace(HWND window, LPCSTR name);

// The office's language, as a language library's code ("DEU", "ENG"): the platform's own
// texts (message box buttons, the system menu, the help viewer) speak it where the
// workstation's locale names no language (unset, C or POSIX). Otherwise, and by default,
// they follow the locale.
PLATFORM_API void SetPlatformTextLanguage(LPCSTR languageCode);
