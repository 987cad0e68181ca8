/*
 * Answers the accessibility tree's questions by asking the window system afresh, through window
 * queries and messages, and keeps no copy of the answers. ControlOf turns a window's class name
 * into a Control, and the label, password and message box checks build on it. Menu items are found
 * in two steps: RootMenuOf picks the menu a window stands for, then MenuItemOf walks a node's path
 * down from it. PostClick and NotifyParent only queue messages, so they return before the target
 * has handled anything.
 */
#include "access_windows.h"

#include <strings.h>

#include <algorithm>

#include "access_names.h"
#include "menu_tracking.h"

namespace platform::access {
namespace {

// The toolbar library's class and the two of its messages the tree reads (WM_USER-based,
// answered only by that class): the number of items and one 6-byte item record.
constexpr char kToolbarClass[] = "QZWGTB";
constexpr UINT kToolbarButtonCount = 1048;
constexpr UINT kToolbarGetButton = 1047;
constexpr char kStatusBarClass[] = "QZWGSTAT";
constexpr char kDialogClass[] = "#32770";

}  // namespace

std::string ClassOf(HWND w) {
  char name[64] = "";
  GetClassName(w, name, sizeof name);
  return name;
}

// Window class names compare without regard to case, so "BUTTON" and "Button" are the same class.
bool SameClass(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

Control ControlOf(HWND w) {
  const std::string c = ClassOf(w);
  if (SameClass(c, "Button")) return Control::Button;
  if (SameClass(c, "Static")) return Control::Static;
  if (SameClass(c, "Edit")) return Control::Edit;
  if (SameClass(c, "ListBox")) return Control::ListBox;
  if (SameClass(c, kToolbarClass)) return Control::Toolbar;
  if (SameClass(c, kStatusBarClass)) return Control::StatusBar;
  if (SameClass(c, kDialogClass)) return Control::Dialog;
  if (SameClass(c, help::kPaneClass)) return Control::HelpPage;
  return Control::Other;
}

DWORD StyleOf(HWND w) { return DWORD(GetWindowLong(w, GWL_STYLE)); }

// The buffer has room for the terminating zero. The reported length can exceed what is then
// copied, so the string is cut to the count GetWindowText returns.
std::string WindowText(HWND w) {
  const int length = GetWindowTextLength(w);
  if (length <= 0) return "";
  std::string text(size_t(length) + 1, '\0');
  const int got = GetWindowText(w, text.data(), length + 1);
  text.resize(size_t(std::max(0, got)));
  return text;
}

std::vector<HWND> ChildWindows(HWND w) {
  std::vector<HWND> children;
  for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  return children;
}

// Keeps one entry per toolbar position, so an entry's index is the index the toolbar's messages
// take. A record that can't be read becomes a separator instead of being dropped, which would
// shift the later ones. At most 256 are read.
std::vector<ToolbarItem> ToolbarItems(HWND toolbar) {
  std::vector<ToolbarItem> items;
  const LRESULT count = SendMessage(toolbar, kToolbarButtonCount, 0, 0);
  for (LRESULT i = 0; i < count && i < 256; ++i) {
    ToolbarItem item{};
    if (SendMessage(toolbar, kToolbarGetButton, WPARAM(i), reinterpret_cast<LPARAM>(&item)))
      items.push_back(item);
    else
      items.push_back(ToolbarItem{0, 0, 0, kToolbarSeparator});
  }
  return items;
}

// Returns toolbar positions, not a running count: button, separator, button gives {0, 2}.
std::vector<int> ToolbarButtons(HWND toolbar) {
  std::vector<int> shown;
  const std::vector<ToolbarItem> items = ToolbarItems(toolbar);
  for (size_t i = 0; i < items.size(); ++i)
    if (!(items[i].style & kToolbarSeparator) && !(items[i].state & kToolbarHidden))
      shown.push_back(int(i));
  return shown;
}

bool ToolbarItemAt(HWND toolbar, int index, ToolbarItem& item) {
  return SendMessage(toolbar, kToolbarGetButton, WPARAM(index), reinterpret_cast<LPARAM>(&item)) != 0;
}

LRESULT RowCount(HWND list) { return SendMessage(list, LB_GETCOUNT, 0, 0); }

bool MultipleSelection(HWND list) { return StyleOf(list) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }

// A multiple-selection list must be asked row by row, because there LB_GETCURSEL tells the focused
// row, not the selected ones. LB_GETSEL answers -1 on error, hence the test for more than zero.
bool RowSelected(HWND list, int row) {
  if (MultipleSelection(list))
    return SendMessage(list, LB_GETSEL, ListRowWParam(row), ListRowLParam(row)) > 0;
  return SendMessage(list, LB_GETCURSEL, 0, 0) == row;
}

std::string RowText(HWND list, int row) {
  std::string name;
  if (ProgramGivenName(list, row, name)) return name;
  const DWORD style = StyleOf(list);
  // An owner-drawn list without LBS_HASSTRINGS stores the program's item data, not text, so
  // LB_GETTEXT would return that data.
  if ((style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) && !(style & LBS_HASSTRINGS)) return "";
  const LRESULT length = SendMessage(list, LB_GETTEXTLEN, ListRowWParam(row), ListRowLParam(row));
  if (length <= 0) return "";
  std::string text(size_t(length) + 1, '\0');
  // LB_GETTEXT takes the row in wParam alone; rows past 0xFFFF are not named.
  if (row >= 0xFFFF) return "";
  const LRESULT got = SendMessage(list, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(std::max<LRESULT>(0, got)));
  return text;
}

// Walks the siblings in order and keeps the last one before the control; a first child has none
// and gets no label.
HWND LabelWindowOf(HWND control) {
  const HWND parent = GetParent(control);
  if (!parent) return HWND();
  HWND before;
  for (HWND c = GetWindow(parent, GW_CHILD); c && c != control; c = GetWindow(c, GW_HWNDNEXT)) before = c;
  if (!before || ControlOf(before) != Control::Static) return HWND();
  // The low four bits of a static's style are its type. Left, centred and right text are 0 to 2,
  // and two further text types are let through by name; an icon (3) or a frame is no label.
  const DWORD kind = StyleOf(before) & 0x0F;
  if (kind > SS_RIGHT && kind != SS_SIMPLE && kind != SS_LEFTNOWORDWRAP) return HWND();
  return before;
}

std::string LabelOf(HWND control) {
  const HWND label = LabelWindowOf(control);
  return label ? StripMnemonic(WindowText(label)) : "";
}

bool IsOpenPopupMenu(HWND w) {
  HWND window;
  HMENU menu;
  return platform::menu::OpenPopupMenu(window, menu) && window == w;
}

// An open popup is tested first because its menu comes from the menu tracking, not from GetMenu. A
// popup-class window that isn't the open one yields no menu.
HMENU RootMenuOf(HWND w) {
  HWND window;
  HMENU menu;
  if (platform::menu::OpenPopupMenu(window, menu) && window == w) return menu;
  return SameClass(ClassOf(w), kPopupMenuClass) ? HMENU() : GetMenu(w);
}

// Follows the first `depth` positions, which must not exceed the path's length. With path {2, 0,
// 3} and depth 2 it opens submenu 2, then its submenu 0, leaving 3 as the item's position. A
// position without a submenu ends the walk with a null menu.
HMENU MenuAt(HMENU bar, const std::vector<int>& path, size_t depth) {
  HMENU menu = bar;
  for (size_t i = 0; i < depth && menu; ++i) menu = GetSubMenu(menu, path[i]);
  return menu;
}

bool MenuItemOf(const Node& n, HMENU& menu, UINT& flags) {
  const HMENU bar = RootMenuOf(n.window);
  if (!bar || n.menuPath.empty()) return false;
  menu = MenuAt(bar, n.menuPath, n.menuPath.size() - 1);
  if (!menu) return false;
  flags = GetMenuState(menu, UINT(n.menuPath.back()), MF_BYPOSITION);
  // This test must come before the masking below: -1 has the MF_POPUP bit set too and would pass
  // for a popup's flags. A popup with three items, 0x0310, becomes 0x10.
  if (flags == UINT(-1)) return false;
  if (flags & MF_POPUP) flags &= 0xFF;  // a popup's high byte is its item count
  return true;
}

bool HelpPageOf(HWND pane, help::ViewerState& page) {
  return help::GetViewerState(page) && page.pane == pane;
}

// The page is read first, so the link index is checked against the spans just fetched.
bool HelpLinkOf(HWND pane, int link, help::ViewerState& page) {
  return HelpPageOf(pane, page) && link >= 0 && link < int(page.linkSpans.size());
}

bool IsPasswordEdit(HWND w) { return ControlOf(w) == Control::Edit && (StyleOf(w) & ES_PASSWORD); }

// A message box is laid out at its own place (DS_ABSALIGN) and holds only its text and
// its answer buttons; the program's own dialogs hold more, or come from templates without it.
bool IsAlertBox(HWND dialog) {
  if (!(StyleOf(dialog) & DS_ABSALIGN)) return false;
  bool text = false;
  for (HWND c : ChildWindows(dialog)) {
    const Control kind = ControlOf(c);
    // The answer buttons have the ids IDOK (1) to IDNO (7). Any other button or kind of control
    // rules the message box out, and so does the lack of a static.
    const WORD id = GetWindowWord(c, GWW_ID);
    if (kind == Control::Static) text = true;
    else if (kind != Control::Button || id < IDOK || id > IDNO) return false;
  }
  return text;
}

// Clicks the middle of the client area, in the window's own coordinates: an 80 by 20 button is hit
// at (40, 10).
void PostClick(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  const LPARAM at = MAKELPARAM(WORD(r.right / 2), WORD(r.bottom / 2));
  PostMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessage(w, WM_LBUTTONUP, 0, at);
}

// Packs WM_COMMAND the 16-bit way: the control's id in wParam, its handle in the low word of
// lParam and the notification code in the high word.
void NotifyParent(HWND control, WORD code) {
  const HWND parent = GetParent(control);
  if (parent)
    PostMessage(parent, WM_COMMAND, WPARAM(GetWindowWord(control, GWW_ID)),
                MAKELPARAM(WORD(control), code));
}

}  // namespace platform::access
