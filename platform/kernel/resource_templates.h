// Dialog, menu and accelerator templates as the resource compiler stores them, parsed into
// plain structures for the window system. The parsers read untrusted bytes: every read is
// bounds-checked and a malformed template answers false.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win_types.h"

namespace platform::res {

struct DialogItem {
  std::string className;  // "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX" or a name
  std::string text;       // for SS_ICON: the icon's name ("#5100" for a numbered one)
  WORD id;
  int x, y, cx, cy;       // dialog units
  DWORD style;
};

struct DialogTemplate {
  DWORD style;
  int x, y, cx, cy;
  std::string caption;
  std::string menu;
  std::string className;
  WORD pointSize;         // 0 without DS_SETFONT
  std::string faceName;
  std::vector<DialogItem> items;
};

// flags: MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_MENUBREAK,
// MF_MENUBARBREAK, MF_HELP (never MF_END).
struct MenuItem {
  std::string text;
  WORD id;
  WORD flags;
  std::vector<MenuItem> children;
};

// fVirt: FVIRTKEY, FNOINVERT, FSHIFT, FCONTROL, FALT (the end mark removed).
struct AccelEntry {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out);
bool ParseMenuTemplate(const void* data, size_t size, std::vector<MenuItem>& out);
bool ParseAcceleratorTable(const void* data, size_t size, std::vector<AccelEntry>& out);

}  // namespace platform::res
