// The standard control classes of the window system.
#pragma once

#include <string>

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
// Copies `text` to ClipboardText and to the system clipboard, where the display has one.
void PutClipboard(const std::string& text);
// What a paste inserts: the system clipboard's text where there is one, else ClipboardText;
// from the desktop's selection (a middle click), what it holds, else nothing. False when the
// text holds a character 1252 cannot hold: the paste is refused whole, `refused` names it.
enum class PasteFrom { Clipboard, Selection };
bool TakeClipboard(std::string& text, std::string& refused, PasteFrom from = PasteFrom::Clipboard);
// Offers the text selected in a field as the desktop's selection, where there is one.
void OfferSelection(const std::string& text);
}  // namespace ctl

}  // namespace platform
