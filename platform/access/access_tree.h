// The program's windows as the accessibility tree sees them: which objects there are, their
// roles, names, states, actions and texts. Everything is read from the window system when
// asked (windows, control messages, menus), so nothing here has to follow the program.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "win_types.h"

namespace platform::access {

// One accessible object. Windows are themselves; what a window draws itself (list rows,
// toolbar buttons, the items of its menu bar) is the window and a position.
struct Node {
  enum class Kind { App, Window, Item, MenuBar, MenuItem };
  Kind kind = Kind::App;
  HWND window;
  int item = -1;                // Item: the row or button
  std::vector<int> menuPath;    // MenuItem: positions from the menu bar down
  bool operator==(const Node& o) const {
    return kind == o.kind && window == o.window && item == o.item && menuPath == o.menuPath;
  }
};

// "No object" where a call must name one (an index past the end, a point over nothing).
inline Node NoObject() {
  Node none;
  none.kind = Node::Kind::Item;
  return none;
}

// Object paths under /org/a11y/atspi/accessible/: "root" is the application.
std::string PathOf(const Node& node);
// False for a path that names no object (any more).
bool NodeFromPath(const std::string& path, Node& node);
bool Exists(const Node& node);

// AT-SPI role numbers and state bits (the protocol's values).
enum Role : uint32_t {
  kRoleAlert = 2, kRoleCheckBox = 7, kRoleDialog = 16, kRoleFrame = 23, kRoleLabel = 29,
  kRoleList = 31, kRoleListItem = 32, kRoleMenu = 33, kRoleMenuBar = 34, kRoleMenuItem = 35,
  kRolePanel = 39, kRolePasswordText = 40, kRolePushButton = 43, kRoleRadioButton = 44,
  kRoleSeparator = 50, kRoleStatusBar = 54, kRoleText = 61, kRoleToggleButton = 62,
  kRoleToolBar = 63, kRoleUnknown = 67, kRoleWindow = 69, kRoleApplication = 75,
  kRoleCheckMenuItem = 8, kRoleDocumentFrame = 82, kRoleLink = 88,
};
enum State : int {
  kStateActive = 1, kStateChecked = 4, kStateEditable = 7, kStateEnabled = 8, kStateFocusable = 11,
  kStateFocused = 12, kStateModal = 16, kStateMultiLine = 17, kStateSelectable = 22,
  kStateSelected = 23, kStateSensitive = 24, kStateShowing = 25, kStateSingleLine = 26,
  kStateVisible = 30, kStateIsDefault = 39, kStateCheckable = 41, kStateReadOnly = 43,
};
using StateSet = uint64_t;
inline bool Has(StateSet set, int state) { return (set >> state) & 1; }

// The top-level windows the tree shows, in the order they first appeared. Refreshed by
// RefreshTopLevels at every idle turn.
const std::vector<HWND>& TopLevels();
void RefreshTopLevels();
// Shown to the tree: a visible top-level window of the program's (no popup menu).
bool IsShownTopLevel(HWND window);

uint32_t RoleOf(const Node& node);
std::string RoleNameOf(uint32_t role);
std::string NameOf(const Node& node);  // Windows-1252, mnemonics stripped
StateSet StatesOf(const Node& node);
std::vector<Node> ChildrenOf(const Node& node);
Node ParentOf(const Node& node);  // the App's parent is the desktop, not a Node
int IndexInParent(const Node& node);
std::vector<std::string> InterfacesOf(const Node& node);
// The extents in screen pixels.
RECT ExtentsOf(const Node& node);

// Relations (the protocol's numbers) and the objects they point to: a text or list named by
// the label before it is labelled by that label, and the label is the label for it.
enum Relation : uint32_t { kRelationLabelFor = 1, kRelationLabelledBy = 2 };
std::vector<std::pair<uint32_t, std::vector<Node>>> RelationsOf(const Node& node);

// Actions: names in order; DoAction posts the input, so it happens in the program's own turn.
std::vector<std::string> ActionsOf(const Node& node);
bool DoAction(const Node& node, int index);

// Text of text controls, labels and the status bar (Windows-1252). Password fields show
// their mask character, never their content.
bool HasText(const Node& node);
std::string TextOf(const Node& node);
bool IsEditableText(const Node& node);
int CaretOf(const Node& node);
// The selection [start, end), or false when nothing is selected.
bool TextSelectionOf(const Node& node, int& start, int& end);
bool SetTextSelection(const Node& node, int start, int end);
bool SetText(const Node& node, const std::string& text);
bool InsertText(const Node& node, int position, const std::string& text);
bool DeleteText(const Node& node, int start, int end);

// The help page's links as hypertext: each link's [start, end) in the page's text; empty
// for anything else. A link object (an Item of the page) is its hyperlink.
std::vector<std::pair<int, int>> LinkSpansOf(HWND page);
bool IsHypertext(const Node& node);
bool IsHyperlink(const Node& node);

// Selection of a list: the selected rows, and selecting one as the user would.
bool IsSelectable(const Node& node);
std::vector<int> SelectedRows(HWND list);
bool SelectRow(HWND list, int row);
bool GrabFocus(const Node& node);
// The menu bar item the open menu highlights (the keyboard is there while a menu is open);
// false when no menu of a window's bar is open.
bool HighlightedMenuNode(Node& node);

// "&Save" -> "Save", "A && B" -> "A & B"; a key hint after a tab goes too.
std::string StripMnemonic(const std::string& text);

}  // namespace platform::access
