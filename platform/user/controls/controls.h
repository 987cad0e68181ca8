// The standard control classes of the window system.
#pragma once

#include "windows.h"

namespace platform {

// Registers "BUTTON", "STATIC", "EDIT" and "LISTBOX" as global classes and installs the
// scroll bar hooks the list and the multi-line edit draw with. Safe to call again.
void RegisterStandardControls();

namespace ctl {
WNDPROC ButtonWndProc();
WNDPROC StaticWndProc();
WNDPROC EditWndProc();
WNDPROC ListBoxWndProc();
// Presses a button as a click would (auto styles change their mark, BN_CLICKED follows).
void PressButton(HWND button);
// The text clipboard shared by the edit controls of this program.
std::string& ClipboardText();
}  // namespace ctl

}  // namespace platform
