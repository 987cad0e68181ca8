/*
 * Shows windows, menus, list rows, toolbar buttons and help links to a screen reader as one tree
 * of nodes. A node is a window handle with an item number or a menu path, so roles, names and
 * states are asked of the live window at the call. PathOf turns a node into a short path and
 * NodeFromPath turns it back, refusing what no longer exists. ChildrenOf leads down and ParentOf
 * up, and the two must match, since IndexInParent uses both. The list of top-level windows is kept
 * between calls and changes when RefreshTopLevels runs.
 */
#include "access_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "access_names.h"
#include "access_windows.h"
#include "menu_tracking.h"
#include "windows.h"

namespace platform::access {
namespace {

// Kept in the order the windows appeared, not in stacking order, so a window's index does not
// change when another is raised.
std::vector<HWND>& KnownTopLevels() {
  static std::vector<HWND> windows;
  return windows;
}

BOOL CollectTopLevel(HWND w, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
  return TRUE;
}

std::vector<Node> MenuChildren(const Node& n, HMENU menu);

// One window's children in the tree: an open popup menu's items; else its menu bar, then
// its child windows, or what it draws itself.

std::vector<Node> WindowChildren(HWND w) {
  std::vector<Node> children;
  // The empty menu path makes the root menu's items {0}, {1} and so on, hanging straight from the
  // popup's window; ParentOf has the same case.
  if (IsOpenPopupMenu(w)) return MenuChildren(Node{Node::Kind::MenuItem, w, -1, {}}, RootMenuOf(w));
  // A child window keeps its control id where others keep the menu, so GetMenu has a meaning just
  // for top-level windows.
  if (GetParent(w) == HWND() || !(StyleOf(w) & WS_CHILD)) {
    const HMENU bar = GetMenu(w);
    if (bar && GetMenuItemCount(bar) > 0) children.push_back(Node{Node::Kind::MenuBar, w, -1, {}});
  }
  switch (ControlOf(w)) {
    case Control::ListBox: {
      const LRESULT count = RowCount(w);
      for (LRESULT i = 0; i < count; ++i) children.push_back(Node{Node::Kind::Item, w, int(i), {}});
      return children;
    }
    case Control::Toolbar:
      // The item is the number ToolbarButtons gives, not the place among the children: if it gives
      // 0, 1 and 3, the node for 3 has item 3 and index 2.
      for (int i : ToolbarButtons(w)) children.push_back(Node{Node::Kind::Item, w, i, {}});
      return children;
    case Control::HelpPage: {
      help::ViewerState page;
      if (!HelpPageOf(w, page)) return children;
      for (size_t i = 0; i < page.linkSpans.size(); ++i) children.push_back(Node{Node::Kind::Item, w, int(i), {}});
      return children;
    }
    default:
      break;
  }
  for (HWND c : ChildWindows(w)) children.push_back(Node{Node::Kind::Window, c, -1, {}});
  return children;
}

std::vector<Node> MenuChildren(const Node& n, HMENU menu) {
  std::vector<Node> children;
  // An invalid menu counts as -1, which leaves the loop without a turn and the list empty.
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    Node child{Node::Kind::MenuItem, n.window, -1, n.menuPath};
    child.menuPath.push_back(i);
    children.push_back(child);
  }
  return children;
}

// The positions from `bar` down to the menu `wanted`, or false when it is not below it.
bool PathToMenu(HMENU bar, HMENU wanted, std::vector<int>& path) {
  // The path is complete here, each level having pushed its position on the way down; it is empty
  // if the top menu itself is wanted.
  if (bar == wanted) return true;
  const int count = GetMenuItemCount(bar);
  for (int i = 0; i < count; ++i) {
    const HMENU sub = GetSubMenu(bar, i);
    if (!sub) continue;
    path.push_back(i);
    if (PathToMenu(sub, wanted, path)) return true;
    // This branch did not lead to the menu, so its position comes off before the next is tried.
    path.pop_back();
  }
  return false;
}

}  // namespace

// Makes a label fit to be read aloud: "&Save", a tab and "Ctrl+S" become "Save", and "R&&D"
// becomes "R&D". The text ends at the tab, where a menu's shortcut starts.
std::string StripMnemonic(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') break;
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// For window 0x01A2 the names are w01A2 for itself, w01A2i3 for its item 3, w01A2m for its menu
// bar and w01A2m2_0 for the first entry of the third menu. The handle is padded to four hex digits
// because NodeFromPath cuts out exactly four.
std::string PathOf(const Node& n) {
  char buffer[32];
  switch (n.kind) {
    case Node::Kind::App:
      return "root";
    case Node::Kind::Window:
      std::snprintf(buffer, sizeof buffer, "w%04X", unsigned(WORD(n.window)));
      return buffer;
    case Node::Kind::Item:
      std::snprintf(buffer, sizeof buffer, "w%04Xi%d", unsigned(WORD(n.window)), n.item);
      return buffer;
    case Node::Kind::MenuBar:
    case Node::Kind::MenuItem: {
      std::snprintf(buffer, sizeof buffer, "w%04Xm", unsigned(WORD(n.window)));
      std::string path = buffer;
      for (size_t i = 0; i < n.menuPath.size(); ++i)
        path += (i ? "_" : "") + std::to_string(n.menuPath[i]);
      return path;
    }
  }
  return "root";
}

// Reverses PathOf. On false `node` may be partly filled and must not be used.
bool NodeFromPath(const std::string& path, Node& node) {
  node = Node{};
  if (path == "root") return true;
  if (path.size() < 5 || path[0] != 'w') return false;
  const std::string digits = path.substr(1, 4);
  char* end = nullptr;
  const unsigned long handle = std::strtoul(digits.c_str(), &end, 16);
  // A stray character leaves `end` short of the closing zero, and handle 0 is no window.
  if (!end || *end || handle == 0 || handle > 0xFFFF) return false;
  node.window = HWND(WORD(handle));
  const std::string rest = path.substr(5);
  if (rest.empty()) {
    node.kind = Node::Kind::Window;
  } else if (rest[0] == 'i') {
    node.kind = Node::Kind::Item;
    node.item = std::atoi(rest.c_str() + 1);
  } else if (rest[0] == 'm') {
    node.kind = rest.size() == 1 ? Node::Kind::MenuBar : Node::Kind::MenuItem;
    size_t at = 1;
    while (at < rest.size()) {
      const size_t next = rest.find('_', at);
      // For "m2_0" the first round reads 2 up to the underscore and the second reads 0. With no
      // underscore left `next` is npos, and substr cuts the oversized length to the rest of the
      // text.
      node.menuPath.push_back(std::atoi(rest.substr(at, next - at).c_str()));
      if (next == std::string::npos) break;
      at = next + 1;
    }
  } else {
    return false;
  }
  // The name may be older than the window or row it stands for, so being well formed is not
  // enough.
  return Exists(node);
}

bool Exists(const Node& n) {
  if (n.kind == Node::Kind::App) return true;
  if (!IsWindow(n.window)) return false;
  switch (n.kind) {
    case Node::Kind::Window:
      return true;
    case Node::Kind::Item:
      if (ControlOf(n.window) == Control::ListBox) return n.item >= 0 && n.item < RowCount(n.window);
      if (ControlOf(n.window) == Control::Toolbar) {
        const std::vector<int> shown = ToolbarButtons(n.window);
        return std::find(shown.begin(), shown.end(), n.item) != shown.end();
      }
      if (ControlOf(n.window) == Control::HelpPage) {
        help::ViewerState page;
        return HelpLinkOf(n.window, n.item, page);
      }
      return false;
    case Node::Kind::MenuBar:
      return GetMenu(n.window) != HMENU();
    case Node::Kind::MenuItem: {
      HMENU menu;
      UINT flags = 0;
      return MenuItemOf(n, menu, flags);
    }
    default:
      return false;
  }
}

bool IsShownTopLevel(HWND w) {
  return IsWindow(w) && IsWindowVisible(w) && !(StyleOf(w) & WS_CHILD) &&
         (!SameClass(ClassOf(w), kPopupMenuClass) || IsOpenPopupMenu(w));
}

const std::vector<HWND>& TopLevels() { return KnownTopLevels(); }

// Drops windows that closed or were hidden without reordering the rest, then adds the new ones at
// the end. If A and B are known and the windows from the top are D, C, B, then A goes and the list
// becomes B, C, D.
void RefreshTopLevels() {
  std::vector<HWND> now;
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&now));
  std::vector<HWND>& known = KnownTopLevels();
  known.erase(std::remove_if(known.begin(), known.end(),
                             [&](HWND w) {
                               return !IsShownTopLevel(w) ||
                                      std::find(now.begin(), now.end(), w) == now.end();
                             }),
              known.end());
  // EnumWindows goes from the top; the newest window is usually on top, so add bottom-up.
  for (auto it = now.rbegin(); it != now.rend(); ++it)
    if (IsShownTopLevel(*it) && std::find(known.begin(), known.end(), *it) == known.end())
      known.push_back(*it);
}

uint32_t RoleOf(const Node& n) {
  switch (n.kind) {
    case Node::Kind::App:
      return kRoleApplication;
    case Node::Kind::MenuBar:
      return kRoleMenuBar;
    case Node::Kind::MenuItem: {
      HMENU menu;
      UINT flags = 0;
      if (!MenuItemOf(n, menu, flags)) return kRoleMenuItem;
      // A submenu counts as a menu whatever its other flags say, so this test comes first.
      if (flags & MF_POPUP) return kRoleMenu;
      if (flags & MF_SEPARATOR) return kRoleSeparator;
      return (flags & MF_CHECKED) ? kRoleCheckMenuItem : kRoleMenuItem;
    }
    case Node::Kind::Item:
      if (ControlOf(n.window) == Control::Toolbar) {
        ToolbarItem item{};
        return ToolbarItemAt(n.window, n.item, item) && (item.style & kToolbarToggle) ? kRoleToggleButton
                                                                                      : kRolePushButton;
      }
      if (ControlOf(n.window) == Control::HelpPage) return kRoleLink;
      return kRoleListItem;
    case Node::Kind::Window:
      break;
  }
  const HWND w = n.window;
  if (IsOpenPopupMenu(w)) return kRoleMenu;
  if (!(StyleOf(w) & WS_CHILD) || !GetParent(w)) {
    // A dialog is met twice: on its own it is a dialog or an alert, inside another window it is a
    // panel.
    if (ControlOf(w) == Control::Dialog) return IsAlertBox(w) ? kRoleAlert : kRoleDialog;
    return kRoleFrame;
  }
  switch (ControlOf(w)) {
    case Control::Button:
      // The low four bits hold one number for the kind of button, not separate flags, so they are
      // compared as a whole.
      switch (StyleOf(w) & 0x0F) {
        case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE:
          return kRoleCheckBox;
        case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON:
          return kRoleRadioButton;
        case BS_GROUPBOX:
          return kRolePanel;
        default:
          return kRolePushButton;
      }
    case Control::Static:
      return (StyleOf(w) & 0x0F) == SS_ICON ? kRoleUnknown : kRoleLabel;
    case Control::Edit:
      return (StyleOf(w) & ES_PASSWORD) ? kRolePasswordText : kRoleText;
    case Control::ListBox:
      return kRoleList;
    case Control::Toolbar:
      return kRoleToolBar;
    case Control::StatusBar:
      return kRoleStatusBar;
    case Control::Dialog:
      return kRolePanel;
    case Control::HelpPage:
      return kRoleDocumentFrame;
    default:
      return kRolePanel;
  }
}

std::string RoleNameOf(uint32_t role) {
  switch (role) {
    case kRoleAlert: return "alert";
    case kRoleCheckBox: return "check box";
    case kRoleCheckMenuItem: return "check menu item";
    case kRoleDialog: return "dialog";
    case kRoleDocumentFrame: return "document frame";
    case kRoleLink: return "link";
    case kRoleFrame: return "frame";
    case kRoleLabel: return "label";
    case kRoleList: return "list";
    case kRoleListItem: return "list item";
    case kRoleMenu: return "menu";
    case kRoleMenuBar: return "menu bar";
    case kRoleMenuItem: return "menu item";
    case kRolePanel: return "panel";
    case kRolePasswordText: return "password text";
    case kRolePushButton: return "push button";
    case kRoleRadioButton: return "radio button";
    case kRoleSeparator: return "separator";
    case kRoleStatusBar: return "status bar";
    case kRoleText: return "text";
    case kRoleToggleButton: return "toggle button";
    case kRoleToolBar: return "tool bar";
    case kRoleWindow: return "window";
    case kRoleApplication: return "application";
    default: return "unknown";
  }
}

std::string NameOf(const Node& n) {
  switch (n.kind) {
    case Node::Kind::App:
      return "TavenNote";
    case Node::Kind::MenuBar:
      return "";
    case Node::Kind::MenuItem: {
      HMENU menu;
      UINT flags = 0;
      if (!MenuItemOf(n, menu, flags) || (flags & MF_SEPARATOR)) return "";
      char text[256] = "";
      // The last step of the path is a position, not a command id, hence MF_BYPOSITION.
      GetMenuString(menu, UINT(n.menuPath.back()), text, sizeof text, MF_BYPOSITION);
      return StripMnemonic(text);
    }
    case Node::Kind::Item: {
      if (ControlOf(n.window) == Control::Toolbar) {
        std::string name;
        return ProgramGivenName(n.window, n.item, name) ? name : "";
      }
      if (ControlOf(n.window) == Control::HelpPage) {
        help::ViewerState page;
        if (!HelpLinkOf(n.window, n.item, page)) return "";
        // A span runs from its start up to, not including, its end: 4 and 9 in "See Index now"
        // give "Index".
        const auto [start, end] = page.linkSpans[size_t(n.item)];
        return page.text.substr(size_t(start), size_t(end - start));
      }
      return RowText(n.window, n.item);
    }
    case Node::Kind::Window:
      break;
  }
  const HWND w = n.window;
  std::string given;
  // What the program says comes first, then the desktop's title, and the control's own label or
  // text last.
  if (ProgramGivenName(w, -1, given)) return given;
  if (DesktopTitle(w, given)) return given;
  switch (ControlOf(w)) {
    case Control::Edit:
    case Control::ListBox:
      // An edit's window text is what the user typed, so the label gives the name.
      return LabelOf(w);
    case Control::Toolbar:
      return "";
    case Control::HelpPage: {
      help::ViewerState page;
      return HelpPageOf(w, page) ? page.title : "";
    }
    case Control::Static:
      // With SS_NOPREFIX an ampersand is shown as it is and must stay in the name.
      if (StyleOf(w) & SS_NOPREFIX) return WindowText(w);
      return StripMnemonic(WindowText(w));
    default:
      return StripMnemonic(WindowText(w));
  }
}

StateSet StatesOf(const Node& n) {
  StateSet s = 0;
  auto set = [&](int state) { s |= StateSet(1) << state; };
  if (n.kind == Node::Kind::App) return s;
  const HWND w = n.window;
  const bool shown = IsWindowVisible(w);
  const bool enabled = IsWindowEnabled(w);
  if (shown) set(kStateVisible), set(kStateShowing);
  switch (n.kind) {
    case Node::Kind::MenuBar:
      set(kStateEnabled), set(kStateSensitive);
      return s;
    case Node::Kind::MenuItem: {
      HMENU menu;
      UINT flags = 0;
      // An entry that is gone has no states, not even the visible one set above.
      if (!MenuItemOf(n, menu, flags)) return 0;
      if (!(flags & (MF_GRAYED | MF_DISABLED))) set(kStateEnabled), set(kStateSensitive);
      if (flags & MF_CHECKED) set(kStateChecked), set(kStateCheckable);
      if (!(flags & MF_SEPARATOR)) set(kStateSelectable), set(kStateFocusable);
      Node highlighted;
      if (HighlightedMenuNode(highlighted) && highlighted == n) set(kStateFocused), set(kStateSelected);
      return s;
    }
    case Node::Kind::Item: {
      if (ControlOf(w) == Control::Toolbar) {
        ToolbarItem item{};
        if (!ToolbarItemAt(w, n.item, item)) return 0;
        if (item.state & kToolbarEnabled) set(kStateEnabled), set(kStateSensitive);
        if (item.state & kToolbarChecked) set(kStateChecked);
        return s;
      }
      if (ControlOf(w) == Control::HelpPage) {
        help::ViewerState page;
        if (!HelpPageOf(w, page)) return 0;
        if (enabled) set(kStateEnabled), set(kStateSensitive);
        set(kStateFocusable);
        if (GetFocus() == w && page.focusedLink == n.item) set(kStateFocused);
        return s;
      }
      if (enabled) set(kStateEnabled), set(kStateSensitive);
      set(kStateSelectable), set(kStateFocusable);
      if (RowSelected(w, n.item)) {
        set(kStateSelected);
        if (GetFocus() == w) set(kStateFocused);
      }
      return s;
    }
    default:
      break;
  }
  if (enabled) set(kStateEnabled), set(kStateSensitive);
  if (GetFocus() == w) set(kStateFocused);
  const DWORD style = StyleOf(w);
  const bool topLevel = !(style & WS_CHILD) || !GetParent(w);
  if (topLevel) {
    if (GetActiveWindow() == w) set(kStateActive);
    // A dialog with its owner disabled under it holds the keyboard until it closes.
    const HWND owner = GetWindow(w, GW_OWNER);
    if (ControlOf(w) == Control::Dialog && owner && !IsWindowEnabled(owner)) set(kStateModal);
    return s;
  }
  switch (ControlOf(w)) {
    case Control::Button: {
      const DWORD kind = style & 0x0F;
      // A group box is a frame around other controls and takes no keyboard, so it keeps just the
      // states set so far.
      if (kind == BS_GROUPBOX) break;
      set(kStateFocusable);
      if (kind == BS_DEFPUSHBUTTON) set(kStateIsDefault);
      // Asking RoleOf keeps the choice of checkable button styles in one place.
      if (RoleOf(n) == kRoleCheckBox || RoleOf(n) == kRoleRadioButton) {
        set(kStateCheckable);
        if (SendMessage(w, BM_GETCHECK, 0, 0) == BST_CHECKED) set(kStateChecked);
      }
      break;
    }
    case Control::Edit:
      set(kStateFocusable);
      set(style & ES_MULTILINE ? kStateMultiLine : kStateSingleLine);
      if (style & ES_READONLY) set(kStateReadOnly);
      else set(kStateEditable);
      break;
    case Control::ListBox:
      set(kStateFocusable);
      break;
    case Control::HelpPage:
      set(kStateFocusable), set(kStateMultiLine), set(kStateReadOnly);
      break;
    default:
      break;
  }
  return s;
}

std::vector<Node> ChildrenOf(const Node& n) {
  switch (n.kind) {
    case Node::Kind::App: {
      std::vector<Node> children;
      // The list dates from the last refresh, so a window closed or hidden since is left out here.
      for (HWND w : TopLevels())
        if (IsShownTopLevel(w)) children.push_back(Node{Node::Kind::Window, w, -1, {}});
      return children;
    }
    case Node::Kind::Window:
      return WindowChildren(n.window);
    case Node::Kind::MenuBar:
      return MenuChildren(n, GetMenu(n.window));
    case Node::Kind::MenuItem: {
      HMENU menu;
      UINT flags = 0;
      if (!MenuItemOf(n, menu, flags) || !(flags & MF_POPUP)) return {};
      return MenuChildren(n, GetSubMenu(menu, n.menuPath.back()));
    }
    case Node::Kind::Item:
      return {};
  }
  return {};
}

Node ParentOf(const Node& n) {
  switch (n.kind) {
    case Node::Kind::App:
      // The root is its own answer, so a caller walking up must stop at App.
      return n;
    case Node::Kind::Item:
      return Node{Node::Kind::Window, n.window, -1, {}};
    case Node::Kind::MenuBar:
      return Node{Node::Kind::Window, n.window, -1, {}};
    case Node::Kind::MenuItem: {
      // Mirrors WindowChildren: a first-level entry hangs from the popup's window if that is what
      // holds it, else from the menu bar. Deeper ones lose their last step, {2, 0} becoming {2}.
      if (n.menuPath.size() == 1)
        return Node{IsOpenPopupMenu(n.window) ? Node::Kind::Window : Node::Kind::MenuBar, n.window, -1, {}};
      Node parent = n;
      parent.menuPath.pop_back();
      return parent;
    }
    case Node::Kind::Window: {
      const HWND parent = GetParent(n.window);
      // GetParent of a dialog can be its owner, yet in the tree the dialog stands under the
      // application.
      if (!(StyleOf(n.window) & WS_CHILD) || !parent) return Node{};
      return Node{Node::Kind::Window, parent, -1, {}};
    }
  }
  return Node{};
}

// Builds the parent's whole list of children and searches it, so the cost grows with the rows of a
// list. -1 means the application or a node its parent does not list.
int IndexInParent(const Node& n) {
  if (n.kind == Node::Kind::App) return -1;
  const std::vector<Node> siblings = ChildrenOf(ParentOf(n));
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i] == n) return int(i);
  return -1;
}

std::vector<std::string> InterfacesOf(const Node& n) {
  std::vector<std::string> names{"org.a11y.atspi.Accessible", "org.a11y.atspi.Component"};
  // The application has no rectangle of its own, so it answers without Component.
  if (n.kind == Node::Kind::App) return {"org.a11y.atspi.Accessible", "org.a11y.atspi.Application"};
  if (!ActionsOf(n).empty()) names.push_back("org.a11y.atspi.Action");
  if (HasText(n)) names.push_back("org.a11y.atspi.Text");
  if (IsEditableText(n)) names.push_back("org.a11y.atspi.EditableText");
  if (IsSelectable(n)) names.push_back("org.a11y.atspi.Selection");
  if (IsHypertext(n)) names.push_back("org.a11y.atspi.Hypertext");
  if (IsHyperlink(n)) names.push_back("org.a11y.atspi.Hyperlink");
  return names;
}

RECT ExtentsOf(const Node& n) {
  RECT r{};
  if (n.kind == Node::Kind::App) return r;
  // The window's rectangle is the starting value; a menu item, or a row the list gives no
  // rectangle for, keeps it.
  GetWindowRect(n.window, &r);
  if (n.kind == Node::Kind::Item && ControlOf(n.window) == Control::ListBox) {
    RECT item{};
    if (SendMessage(n.window, LB_GETITEMRECT, ListRowWParam(n.item), reinterpret_cast<LPARAM>(&item)) !=
        LB_ERR) {
      // The list answers in its client coordinates. With its client corner at 100, 50 on the
      // screen, a row at 0, 16, 80, 32 becomes 100, 66, 180, 82.
      POINT origin{0, 0};
      ClientToScreen(n.window, &origin);
      r = RECT{item.left + origin.x, item.top + origin.y, item.right + origin.x, item.bottom + origin.y};
    }
  }
  help::ViewerState page;
  if (n.kind == Node::Kind::Item && HelpLinkOf(n.window, n.item, page)) {
    r = page.linkRects[size_t(n.item)];
    POINT origin{0, 0};
    ClientToScreen(n.window, &origin);
    OffsetRect(&r, origin.x, origin.y);
  }
  return r;
}

namespace {

// A text or list whose name is its label's: the program names neither.
bool NamedByLabel(HWND control) {
  // A name the program gives wins over the label in NameOf, and then there is no label relation to
  // report.
  const Control kind = ControlOf(control);
  std::string given;
  return (kind == Control::Edit || kind == Control::ListBox) && LabelWindowOf(control) &&
         !ProgramGivenName(control, -1, given) && !LabelOf(control).empty();
}

}  // namespace

std::vector<std::pair<uint32_t, std::vector<Node>>> RelationsOf(const Node& n) {
  if (n.kind != Node::Kind::Window) return {};
  const HWND w = n.window;
  // The relation is told from both ends: the control points to its label here and the label,
  // below, to its control. Both ends ask NamedByLabel, so they agree.
  if (NamedByLabel(w))
    return {{kRelationLabelledBy, {Node{Node::Kind::Window, LabelWindowOf(w), -1, {}}}}};
  if (ControlOf(w) == Control::Static) {
    // The label is expected right before its control in window order; the last test makes sure
    // that the control found has this label and not another.
    const HWND next = GetWindow(w, GW_HWNDNEXT);
    if (next && NamedByLabel(next) && LabelWindowOf(next) == w)
      return {{kRelationLabelFor, {Node{Node::Kind::Window, next, -1, {}}}}};
  }
  return {};
}

// `node` is written on success only. If the popup's root menu leads to the highlighted menu by {1}
// and its entry 2 is highlighted, the node's path is {1, 2}.
bool HighlightedMenuNode(Node& node) {
  HWND owner;
  HMENU menu;
  int position = -1;
  if (!platform::menu::HighlightedMenuItem(owner, menu, position) || !IsWindow(owner)) return false;
  // An open popup menu holds its items itself; the bar's menus are under the bar.
  HWND popup;
  HMENU root;
  const bool popupOpen = platform::menu::OpenPopupMenu(popup, root);
  // The path starts at the menu the holder shows, so the two must be picked together: the popup
  // with its root menu, or the owner with its bar.
  const HWND holder = popupOpen ? popup : owner;
  const HMENU top = popupOpen ? root : GetMenu(owner);
  std::vector<int> path;
  if (!top || !PathToMenu(top, menu, path)) return false;
  path.push_back(position);
  node = Node{Node::Kind::MenuItem, holder, -1, path};
  return true;
}


}  // namespace platform::access
