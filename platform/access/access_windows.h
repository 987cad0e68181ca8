// What the accessibility tree reads from the window system and the bar libraries: the kind
// of control a window is, its text, a list's rows, a toolbar's items, a menu bar's items,
// and the input an action posts. Shared by the tree and its actions.
#pragma once

#include <string>
#include <vector>

#include "access_tree.h"
#include "winhelp/help_viewer.h"
#include "windows.h"

namespace platform::access {

enum class Control { Other, Button, Static, Edit, ListBox, Toolbar, StatusBar, Dialog, HelpPage };

// The toolbar library's item record (6 bytes) and the bits the tree reads.
#pragma pack(push, 1)
struct ToolbarItem {
  int16_t image;
  WORD command;
  BYTE state;
  BYTE style;
};
#pragma pack(pop)
inline constexpr BYTE kToolbarEnabled = 0x04, kToolbarChecked = 0x01, kToolbarHidden = 0x08;
inline constexpr BYTE kToolbarSeparator = 0x01, kToolbarToggle = 0x02;
inline constexpr char kPopupMenuClass[] = "#32768";

std::string ClassOf(HWND w);
bool SameClass(const std::string& a, const char* b);
Control ControlOf(HWND w);
DWORD StyleOf(HWND w);
std::string WindowText(HWND w);
std::vector<HWND> ChildWindows(HWND w);

// The toolbar's items, separators and hidden ones included; the indices the tree shows.
std::vector<ToolbarItem> ToolbarItems(HWND toolbar);
std::vector<int> ToolbarButtons(HWND toolbar);
bool ToolbarItemAt(HWND toolbar, int index, ToolbarItem& item);

LRESULT RowCount(HWND list);
bool MultipleSelection(HWND list);
bool RowSelected(HWND list, int row);
// A row's text, or what the program names it (owner-drawn rows).
std::string RowText(HWND list, int row);
// A control's label: the static text just before it in the dialog's order; its window, or
// none when the window before it is no label.
std::string LabelOf(HWND control);
HWND LabelWindowOf(HWND control);

// The menu a window's menu items come from: the open popup menu's for its window (see
// IsOpenPopupMenu), the menu bar for any other.
HMENU RootMenuOf(HWND w);
// The window of an open TrackPopupMenu or system menu: a menu object of its own.
bool IsOpenPopupMenu(HWND w);

// The menu holding a menu item and the item's flags (a popup's without its item count);
// false when it is gone.
bool MenuItemOf(const Node& n, HMENU& menu, UINT& flags);

// The help viewer's page (platform/winhelp draws it itself): its text and its links, or
// false when `pane` is not the open viewer's.
bool HelpPageOf(HWND pane, help::ViewerState& page);
// The same, and false too when the page has no link `link`.
bool HelpLinkOf(HWND pane, int link, help::ViewerState& page);

bool IsPasswordEdit(HWND w);
// A message box (an alert to the reader).
bool IsAlertBox(HWND dialog);

// What a control's mouse or its owner's notification would be, posted to the queue.
void PostClick(HWND w);
void NotifyParent(HWND control, WORD code);

}  // namespace platform::access
