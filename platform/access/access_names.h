// The names a program gives to what its windows draw themselves (SetAccessibleNames in
// win_desktop.h): owner-drawn list rows, toolbar buttons, a status bar's text.
#pragma once

#include <string>

#include "win_desktop.h"

namespace platform::access {

// The name the window's namer gives `item` (-1 the window itself); false without a namer.
bool ProgramGivenName(HWND window, int item, std::string& name);

// The title the desktop shows for a top-level window (SetDesktopTitle); false when it shows
// the window text.
void SetShownTitle(HWND window, const std::string& title);
bool DesktopTitle(HWND window, std::string& title);

}  // namespace platform::access
