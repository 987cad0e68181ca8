// The tree's actions, texts and selections: what a screen reader does through it, done as
// the user's input would do it.
#include <algorithm>

#include "access_tree.h"
#include "access_windows.h"

namespace platform::access {

// Turns requests made on tree nodes into window messages, and reads text and selection back from
// the same controls. Each function first checks the node's kind and the control behind it, and
// answers false, zero or empty when they do not fit. An action is named by its index in the list
// built here, so DoAction rebuilds that list before acting. Text edits go through SetTextSelection
// and then replace the selection, while list actions go through SelectRow. Nothing is cached here:
// the controls hold the state.
std::vector<std::string> ActionsOf(const Node& n) {
  switch (RoleOf(n)) {
    case kRolePushButton:
    case kRoleToggleButton:
      return {"press"};
    case kRoleCheckBox:
    case kRoleRadioButton:
      return {"click"};
    case kRoleListItem:
      return {"select", "activate"};
    case kRoleLink:
      return {"jump"};
    case kRoleMenuItem:
    case kRoleCheckMenuItem:
      // A popup menu's items are chosen with the keyboard the loop holds, not from here.
      if (IsOpenPopupMenu(n.window)) return {};
      return {"click"};
    default:
      return {};
  }
}

// The index is checked against a fresh ActionsOf, so an item of an open popup menu, whose list is
// empty, is refused here. Clicks, commands and links are posted rather than sent: true means the
// message was queued, not that the program has handled it.
bool DoAction(const Node& n, int index) {
  const std::vector<std::string> actions = ActionsOf(n);
  if (index < 0 || index >= int(actions.size()) || !(Has(StatesOf(n), kStateEnabled))) return false;
  switch (n.kind) {
    case Node::Kind::Window:
      PostClick(n.window);
      return true;
    case Node::Kind::Item: {
      if (ControlOf(n.window) == Control::Toolbar) {
        ToolbarItem item{};
        if (!ToolbarItemAt(n.window, n.item, item)) return false;
        // A toolbar button's command goes to the toolbar's parent, so a toolbar without one cannot
        // act.
        const HWND parent = GetParent(n.window);
        return parent && PostMessage(parent, WM_COMMAND, item.command, 0);
      }
      if (ControlOf(n.window) == Control::HelpPage)
        return PostMessage(n.window, help::kFollowLinkMessage, WPARAM(n.item), 0);
      // Both row actions select first, so index 1, "activate", gives the owner the selection
      // before the double click, as a mouse would. A row that no longer exists stops here and
      // sends neither.
      if (!SelectRow(n.window, n.item)) return false;
      if (actions[size_t(index)] == "activate") NotifyParent(n.window, LBN_DBLCLK);
      return true;
    }
    case Node::Kind::MenuItem: {
      HMENU menu;
      UINT flags = 0;
      // A submenu or a separator has no command to post. For other items the last step of menuPath
      // is the position within the menu found.
      if (!MenuItemOf(n, menu, flags) || (flags & (MF_POPUP | MF_SEPARATOR))) return false;
      return PostMessage(n.window, WM_COMMAND, WPARAM(GetMenuItemID(menu, n.menuPath.back())), 0);
    }
    default:
      return false;
  }
}

bool HasText(const Node& n) {
  if (n.kind != Node::Kind::Window) return false;
  switch (ControlOf(n.window)) {
    case Control::Edit:
    case Control::StatusBar:
    case Control::HelpPage:
      return true;
    case Control::Static:
      return RoleOf(n) == kRoleLabel;
    default:
      return false;
  }
}

std::string TextOf(const Node& n) {
  if (!HasText(n)) return "";
  if (ControlOf(n.window) == Control::StatusBar) return NameOf(n);
  if (ControlOf(n.window) == Control::HelpPage) {
    help::ViewerState page;
    return HelpPageOf(n.window, page) ? page.text : "";
  }
  std::string text = WindowText(n.window);
  // Hides the characters but keeps the length, so offsets still fit: "abc" with the mask '*' reads
  // "***". A mask of zero also falls back to '*'.
  if (IsPasswordEdit(n.window)) {
    const LRESULT mask = SendMessage(n.window, EM_GETPASSWORDCHAR, 0, 0);
    text.assign(text.size(), mask ? char(mask) : '*');
  }
  return text;
}

bool IsEditableText(const Node& n) {
  return n.kind == Node::Kind::Window && ControlOf(n.window) == Control::Edit &&
         !(StyleOf(n.window) & ES_READONLY);
}

int CaretOf(const Node& n) {
  if (n.kind != Node::Kind::Window || ControlOf(n.window) != Control::Edit) return 0;
  // The caret is at the end of the selection the user made last.
  return int(HIWORD(DWORD(SendMessage(n.window, EM_GETSEL, 0, 0))));
}

// False for an empty selection, though start and end are then both set to the caret. For anything
// but an edit control they are left untouched.
bool TextSelectionOf(const Node& n, int& start, int& end) {
  if (n.kind != Node::Kind::Window || ControlOf(n.window) != Control::Edit) return false;
  const DWORD sel = DWORD(SendMessage(n.window, EM_GETSEL, 0, 0));
  start = LOWORD(sel);
  end = HIWORD(sel);
  // A selection made backwards, from 7 to 3, is reported as 3 to 7; CaretOf reads the unswapped
  // value and answers 3.
  if (start > end) std::swap(start, end);
  return start != end;
}

bool SetTextSelection(const Node& n, int start, int end) {
  if (n.kind != Node::Kind::Window || ControlOf(n.window) != Control::Edit) return false;
  // Clamping keeps negative offsets from the control, where -1 has a special meaning in EM_SETSEL.
  // With five characters, -1 to 9 becomes 0 to 5.
  const int length = int(TextOf(n).size());
  start = std::clamp(start, 0, length);
  end = std::clamp(end, 0, length);
  SendMessage(n.window, EM_SETSEL, 0, MAKELPARAM(WORD(start), WORD(end)));
  return true;
}

bool SetText(const Node& n, const std::string& text) {
  if (!IsEditableText(n)) return false;
  SetWindowText(n.window, text.c_str());
  // Sent once the new text is in place, so an owner that reads the control in answer finds it.
  NotifyParent(n.window, EN_CHANGE);
  return true;
}

bool InsertText(const Node& n, int position, const std::string& text) {
  if (!IsEditableText(n)) return false;
  // An empty selection at the position makes the replacement a pure insertion. A position past the
  // end is clamped, so the text is appended.
  SetTextSelection(n, position, position);
  SendMessage(n.window, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
  return true;
}

bool DeleteText(const Node& n, int start, int end) {
  if (!IsEditableText(n)) return false;
  SetTextSelection(n, start, end);
  SendMessage(n.window, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
  return true;
}

std::vector<std::pair<int, int>> LinkSpansOf(HWND page) {
  help::ViewerState state;
  return HelpPageOf(page, state) ? state.linkSpans : std::vector<std::pair<int, int>>{};
}

bool IsHypertext(const Node& n) { return n.kind == Node::Kind::Window && ControlOf(n.window) == Control::HelpPage; }

bool IsHyperlink(const Node& n) { return n.kind == Node::Kind::Item && ControlOf(n.window) == Control::HelpPage; }

bool IsSelectable(const Node& n) {
  return n.kind == Node::Kind::Window && ControlOf(n.window) == Control::ListBox;
}

std::vector<int> SelectedRows(HWND list) {
  std::vector<int> rows;
  const LRESULT count = RowCount(list);
  if (!MultipleSelection(list)) {
    const LRESULT current = SendMessage(list, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL gives a negative value when no row is current, which leaves the result empty.
    if (current >= 0 && current < count) rows.push_back(int(current));
    return rows;
  }
  for (LRESULT i = 0; i < count; ++i)
    if (RowSelected(list, int(i))) rows.push_back(int(i));
  return rows;
}

// As the user's click would: the row becomes the current one and the owner hears of it.
bool SelectRow(HWND list, int row) {
  if (row < 0 || row >= RowCount(list)) return false;
  if (MultipleSelection(list))
    SendMessage(list, LB_SETSEL, TRUE, LPARAM(row));
  else
    SendMessage(list, LB_SETCURSEL, ListRowWParam(row), ListRowLParam(row));
  // LB_SETSEL and LB_SETCURSEL do not notify the owner themselves, so a list that asks for notices
  // gets one here.
  if (StyleOf(list) & LBS_NOTIFY) NotifyParent(list, LBN_SELCHANGE);
  return true;
}

bool GrabFocus(const Node& n) {
  if (n.kind != Node::Kind::Window || !Has(StatesOf(n), kStateFocusable)) return false;
  SetFocus(n.window);
  return true;
}

}  // namespace platform::access
