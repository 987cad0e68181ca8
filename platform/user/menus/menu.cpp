// Menu objects and their calls, and accelerator tables.
#include <algorithm>
#include <map>
#include <memory>

#include "../menu_bar_hooks.h"
#include "../system_texts.h"
#include "menu_internal.h"

namespace platform::menu {
namespace {

// Owns the menus, keyed by the number in their handle. Each lives in its own allocation, so a Menu
// pointer from Find stays good while other menus come and go, until its own entry is erased.
std::map<WORD, std::unique_ptr<Menu>>& Menus() {
  static std::map<WORD, std::unique_ptr<Menu>> menus;
  return menus;
}

std::map<WORD, std::vector<res::AccelEntry>>& Accels() {
  static std::map<WORD, std::vector<res::AccelEntry>> tables;
  return tables;
}

// Window handle to the system menu that GetSystemMenu built for it. A program can destroy such a
// menu, so the handle found here must be checked with Find before use.
std::map<WORD, HMENU>& SystemMenus() {
  static std::map<WORD, HMENU> menus;
  return menus;
}

// Hands out numbers from 1 to 0xFFFF and then starts again at 1, skipping those still in use; 0 is
// left out because it means no menu. If every number is taken, the loop ends and the null handle
// is returned.
HMENU NewMenu(bool popup) {
  static WORD next = 1;
  for (int tries = 0; tries < 0xFFFF; ++tries) {
    WORD h = next++;
    if (next == 0) next = 1;
    if (h == 0 || Menus().count(h)) continue;
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    Menus()[h] = std::move(m);
    return HMENU(h);
  }
  return HMENU();
}

// Finds an item by position or by command; for commands the popups are searched too.
Item* Locate(HMENU menu, UINT position, UINT flags, Menu** holder = nullptr, int* index = nullptr) {
  Menu* m = Find(menu);
  if (!m) return nullptr;
  // A position counts within this menu alone. The returned pointer points into the item vector, so
  // inserting or erasing items makes it invalid.
  if (flags & MF_BYPOSITION) {
    if (position >= m->items.size()) return nullptr;
    if (holder) *holder = m;
    if (index) *index = static_cast<int>(position);
    return &m->items[position];
  }
  HMENU h;
  int pos;
  // FindCommand passes over popup items and separators, so those can be reached by position only.
  if (!FindCommand(menu, position, h, pos)) return nullptr;
  Menu* hm = Find(h);
  if (holder) *holder = hm;
  if (index) *index = pos;
  return &hm->items[static_cast<size_t>(pos)];
}

Item MakeItem(UINT flags, UINT idNewItem, LPCSTR text) {
  Item it;
  // The bits that say how to find an item or what to do with it are removed, leaving those that
  // describe the item itself.
  it.flags = flags & ~(MF_BYPOSITION | MF_APPEND | MF_DELETE | MF_REMOVE | MF_CHANGE);
  if (flags & MF_POPUP) {
    it.sub = HMENU(static_cast<WORD>(idNewItem));
    it.id = 0xFFFF;
    // A menu made by CreateMenu becomes a popup once it is attached below another.
    if (Menu* sub = Find(it.sub)) sub->popup = true;
  } else {
    it.id = idNewItem;
  }
  // For separators, bitmaps and owner-drawn items the argument need not point to a string, so it
  // is not read as one.
  if (!(flags & MF_SEPARATOR) && !(flags & (MF_BITMAP | MF_OWNERDRAW)) && text) it.text = text;
  return it;
}

// Submenu handles are collected first because erasing the menu frees its items. The menu is gone
// before its submenus are visited, so meeting the same handle again further down simply ends that
// branch.
void DestroyTree(WORD h) {
  auto it = Menus().find(h);
  if (it == Menus().end()) return;
  std::vector<WORD> subs;
  for (const Item& i : it->second->items)
    if (i.flags & MF_POPUP) subs.push_back(WORD(i.sub));
  Menus().erase(it);
  for (WORD s : subs) DestroyTree(s);
}

// Moves and resizes nothing; SWP_FRAMECHANGED makes the window work out its frame again, so a bar
// that appears, vanishes or changes height is allowed for.
void FrameChanged(HWND w) {
  if (!w || !IsWindow(w)) return;
  SetWindowPos(w, HWND(), 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

Menu* Find(HMENU menu) {
  auto it = Menus().find(WORD(menu));
  return it == Menus().end() ? nullptr : it->second.get();
}

// Looks through this menu's own items first and only then descends into its popups, so a direct
// match at position 3 wins over one inside a popup at position 0. On failure `holder` and
// `position` are left as they were.
bool FindCommand(HMENU menu, UINT id, HMENU& holder, int& position) {
  Menu* m = Find(menu);
  if (!m) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == id) {
      holder = menu;
      position = static_cast<int>(i);
      return true;
    }
  }
  for (const Item& it : m->items)
    if ((it.flags & MF_POPUP) && FindCommand(it.sub, id, holder, position)) return true;
  return false;
}

// Builds depth first: a popup's whole submenu exists before the item that refers to it is added.
// Template flags are stored unchanged, without passing through MakeItem.
HMENU FromTemplate(const std::vector<res::MenuItem>& items, bool popup) {
  HMENU h = NewMenu(popup);
  if (!h) return h;
  for (const res::MenuItem& src : items) {
    Item it;
    it.text = src.text;
    it.flags = src.flags;
    if (src.flags & MF_POPUP) {
      it.sub = FromTemplate(src.children, true);
      it.id = 0xFFFF;
    } else {
      it.id = src.id;
    }
    if (src.flags & MF_SEPARATOR) it.text.clear();
    Find(h)->items.push_back(it);
  }
  return h;
}

HACCEL CreateAcceleratorTable(const std::vector<res::AccelEntry>& entries) {
  static WORD next = 1;
  WORD h = next++;
  if (next == 0) next = 1;
  Accels()[h] = entries;
  return HACCEL(h);
}

void DestroyAcceleratorTable(HACCEL table) { Accels().erase(WORD(table)); }

// Sets both outcomes for each command, so it can be called again after any change of window state.
// For a maximized window Restore is enabled while Move, Size and Maximize are grey. A command the
// program has removed from the menu is skipped, since EnableMenuItem then finds nothing.
void RefreshSystemMenu(HWND window, HMENU sysMenu) {
  DWORD style = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
  bool iconic = IsIconic(window), zoomed = IsZoomed(window);
  auto set = [&](UINT cmd, bool enabled) {
    EnableMenuItem(sysMenu, cmd, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  };
  set(SC_RESTORE, iconic || zoomed);
  set(SC_MOVE, !zoomed);
  set(SC_SIZE, !iconic && !zoomed && (style & WS_THICKFRAME));
  set(SC_MINIMIZE, !iconic && (style & WS_MINIMIZEBOX));
  set(SC_MAXIMIZE, !zoomed && (style & WS_MAXIMIZEBOX));
  set(SC_CLOSE, true);
}

}  // namespace platform::menu

using namespace platform;

HMENU CreateMenu() { return menu::NewMenu(false); }
HMENU CreatePopupMenu() { return menu::NewMenu(true); }
BOOL IsMenu(HMENU m) { return menu::Find(m) != nullptr; }

BOOL DestroyMenu(HMENU m) {
  if (!menu::Find(m)) return FALSE;
  menu::DestroyTree(WORD(m));
  return TRUE;
}

BOOL AppendMenu(HMENU m, UINT flags, UINT idNewItem, LPCSTR text) {
  menu::Menu* mm = menu::Find(m);
  if (!mm) return FALSE;
  mm->items.push_back(menu::MakeItem(flags, idNewItem, text));
  return TRUE;
}

BOOL InsertMenu(HMENU m, UINT position, UINT flags, UINT idNewItem, LPCSTR text) {
  menu::Menu* mm = menu::Find(m);
  if (!mm) return FALSE;
  menu::Item it = menu::MakeItem(flags, idNewItem, text);
  // 0xFFFF means the end of `m`, whether the flags ask for a position or a command.
  if (position == 0xFFFF) {
    mm->items.push_back(it);
    return TRUE;
  }
  menu::Menu* holder = nullptr;
  int index = 0;
  if (!menu::Locate(m, position, flags, &holder, &index)) {
    // A position past the end appends: 5 in a menu of three items gives the fourth item. An
    // unknown command has no such fallback and fails.
    if (flags & MF_BYPOSITION) {
      mm->items.push_back(it);
      return TRUE;
    }
    return FALSE;
  }
  // When found by command, the place may be in a nested popup, so the item goes into `holder` and
  // not necessarily into `m`.
  holder->items.insert(holder->items.begin() + index, it);
  return TRUE;
}

// The item is replaced as a whole: a tick or grey state survives only if `flags` carries it again.
BOOL ModifyMenu(HMENU m, UINT position, UINT flags, UINT idNewItem, LPCSTR text) {
  menu::Item* it = menu::Locate(m, position, flags);
  if (!it) return FALSE;
  *it = menu::MakeItem(flags, idNewItem, text);
  return TRUE;
}

// Detaches the item but leaves its submenu alive under its handle, so the caller can attach it
// elsewhere; DeleteMenu destroys the submenu too.
BOOL RemoveMenu(HMENU m, UINT position, UINT flags) {
  menu::Menu* holder = nullptr;
  int index = 0;
  if (!menu::Locate(m, position, flags, &holder, &index)) return FALSE;
  holder->items.erase(holder->items.begin() + index);
  return TRUE;
}

BOOL DeleteMenu(HMENU m, UINT position, UINT flags) {
  menu::Menu* holder = nullptr;
  int index = 0;
  menu::Item* it = menu::Locate(m, position, flags, &holder, &index);
  if (!it) return FALSE;
  // Must come before the erase, after which `it` no longer points to this item.
  if (it->flags & MF_POPUP) menu::DestroyTree(WORD(it->sub));
  holder->items.erase(holder->items.begin() + index);
  return TRUE;
}

// A null menu takes the bar away, and the previous menu is not destroyed. The remembered bar place
// is dropped before the frame is redone, so that the next painting records the new one.
BOOL SetMenu(HWND window, HMENU m) {
  if (!IsWindow(window)) return FALSE;
  if (GetWindowLong(window, GWL_STYLE) & WS_CHILD) return FALSE;
  if (m && !menu::Find(m)) return FALSE;
  SetWindowMenuHandle(window, m);
  menu::ForgetBar(window);
  menu::FrameChanged(window);
  return TRUE;
}

HMENU GetMenu(HWND window) { return GetWindowMenuHandle(window); }

void DrawMenuBar(HWND window) { menu::FrameChanged(window); }

HMENU GetSubMenu(HMENU m, int position) {
  menu::Menu* mm = menu::Find(m);
  if (!mm || position < 0 || position >= static_cast<int>(mm->items.size())) return HMENU();
  const menu::Item& it = mm->items[static_cast<size_t>(position)];
  return (it.flags & MF_POPUP) ? it.sub : HMENU();
}

// With `revert` the current menu is destroyed and null returned; the next call without it builds a
// fresh standard menu. Otherwise the window's menu is made on first request and the same handle
// returned afterwards.
HMENU GetSystemMenu(HWND window, BOOL revert) {
  auto& map = menu::SystemMenus();
  auto found = map.find(WORD(window));
  // An entry whose menu has been destroyed elsewhere is dropped here, and a new menu is built
  // below.
  if (found != map.end() && (!menu::Find(found->second) || revert)) {
    if (revert) DestroyMenu(found->second);
    map.erase(found);
    found = map.end();
  }
  if (revert) return HMENU();
  if (found != map.end()) return found->second;
  if (!IsWindow(window)) return HMENU();
  HMENU m = CreatePopupMenu();
  menu::Find(m)->system = true;
  using platform::SystemString;
  using platform::SystemText;
  AppendMenu(m, MF_STRING, SC_RESTORE, SystemString(SystemText::Restore));
  AppendMenu(m, MF_STRING, SC_MOVE, SystemString(SystemText::Move));
  AppendMenu(m, MF_STRING, SC_SIZE, SystemString(SystemText::Size));
  AppendMenu(m, MF_STRING, SC_MINIMIZE, SystemString(SystemText::Minimize));
  AppendMenu(m, MF_STRING, SC_MAXIMIZE, SystemString(SystemText::Maximize));
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING, SC_CLOSE, SystemString(SystemText::Close));
  map[WORD(window)] = m;
  menu::RefreshSystemMenu(window, m);
  return m;
}

int GetMenuItemCount(HMENU m) {
  menu::Menu* mm = menu::Find(m);
  return mm ? static_cast<int>(mm->items.size()) : -1;
}

// Popups and bad positions give 0xFFFF, separators give 0.
UINT GetMenuItemID(HMENU m, int position) {
  menu::Menu* mm = menu::Find(m);
  if (!mm || position < 0 || position >= static_cast<int>(mm->items.size())) return 0xFFFF;
  const menu::Item& it = mm->items[static_cast<size_t>(position)];
  if (it.flags & MF_POPUP) return 0xFFFF;
  return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

UINT GetMenuState(HMENU m, UINT id, UINT flags) {
  menu::Item* it = menu::Locate(m, id, flags);
  if (!it) return 0xFFFF;
  UINT state = it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR |
                            MF_HILITE | MF_MENUBREAK | MF_MENUBARBREAK | MF_BITMAP | MF_OWNERDRAW);
  if (it->flags & MF_POPUP) {
    menu::Menu* sub = menu::Find(it->sub);
    int count = sub ? static_cast<int>(sub->items.size()) : 0;
    // A popup's item count goes in the high byte and its flags in the low one: three items and
    // MF_POPUP (0x10) give 0x310. The count is capped at 255 to fit, and flags above the low byte
    // are dropped.
    state = static_cast<UINT>((std::min(count, 255) << 8) | (state & 0xFF));
  }
  return state;
}

int GetMenuString(HMENU m, UINT id, LPSTR buffer, int size, UINT flags) {
  menu::Item* it = menu::Locate(m, id, flags);
  if (!it || !buffer || size <= 0) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  // One byte is kept for the terminator: "Open" into a buffer of 3 gives "Op" and returns 2.
  int n = std::min(static_cast<int>(it->text.size()), size - 1);
  std::copy(it->text.begin(), it->text.begin() + n, buffer);
  buffer[n] = '\0';
  return n;
}

// `check` carries both the way to find the item and the new state. The answer is the earlier
// MF_CHECKED bit, or -1 when there is no such item.
int CheckMenuItem(HMENU m, UINT id, UINT check) {
  menu::Item* it = menu::Locate(m, id, check);
  if (!it) return -1;
  int prev = static_cast<int>(it->flags & MF_CHECKED);
  if (check & MF_CHECKED) it->flags |= MF_CHECKED;
  else it->flags &= ~MF_CHECKED;
  return prev;
}

// Replaces both bits together, so MF_ENABLED, which is zero, clears them. Nothing is redrawn here;
// a visible bar needs DrawMenuBar.
int EnableMenuItem(HMENU m, UINT id, UINT enable) {
  menu::Item* it = menu::Locate(m, id, enable);
  if (!it) return -1;
  int prev = static_cast<int>(it->flags & (MF_GRAYED | MF_DISABLED));
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return prev;
}

BOOL HiliteMenuItem(HWND window, HMENU m, UINT id, UINT hilite) {
  menu::Item* it = menu::Locate(m, id, hilite);
  if (!it) return FALSE;
  if (hilite & MF_HILITE) it->flags |= MF_HILITE;
  else it->flags &= ~MF_HILITE;
  if (GetMenu(window) == m) DrawMenuBar(window);
  return TRUE;
}

namespace {

// The bytes are copied out, so the resource can be released before the caller parses them.
bool LoadBytes(HINSTANCE instance, LPCSTR name, LPCSTR type, std::vector<BYTE>& out) {
  HRSRC r = FindResource(instance, name, type);
  if (!r) return false;
  HGLOBAL g = LoadResource(instance, r);
  if (!g) return false;
  const BYTE* data = static_cast<const BYTE*>(LockResource(g));
  DWORD size = SizeofResource(instance, r);
  if (data) out.assign(data, data + size);
  FreeResource(g);
  return data != nullptr;
}

}  // namespace

HMENU LoadMenu(HINSTANCE instance, LPCSTR menuName) {
  std::vector<BYTE> bytes;
  if (!LoadBytes(instance, menuName, RT_MENU, bytes)) return HMENU();
  std::vector<res::MenuItem> items;
  if (!res::ParseMenuTemplate(bytes.data(), bytes.size(), items)) return HMENU();
  return menu::FromTemplate(items, false);
}

HMENU LoadMenuIndirect(const void* menuTemplate) {
  if (!menuTemplate) return HMENU();
  // A template carries no length of its own; its end marks stop the parser, and a 16-bit
  // template never spans more than one 64 KB segment.
  std::vector<res::MenuItem> items;
  if (!res::ParseMenuTemplate(menuTemplate, 0x10000, items)) return HMENU();
  return menu::FromTemplate(items, false);
}

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR tableName) {
  std::vector<BYTE> bytes;
  if (!LoadBytes(instance, tableName, RT_ACCELERATOR, bytes)) return HACCEL();
  std::vector<res::AccelEntry> entries;
  if (!res::ParseAcceleratorTable(bytes.data(), bytes.size(), entries)) return HACCEL();
  return menu::CreateAcceleratorTable(entries);
}

// The first entry that fits the key and modifiers decides, and later ones are not tried. 1 tells
// the caller that the message is used up, even when the command was swallowed; 0 means it should
// be handled as usual.
int TranslateAccelerator(HWND window, HACCEL table, MSG* msg) {
  if (!window || !msg) return 0;
  auto found = menu::Accels().find(WORD(table));
  if (found == menu::Accels().end()) return 0;
  UINT m = msg->message;
  bool virtualKey = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
  bool character = m == WM_CHAR || m == WM_SYSCHAR;
  if (!virtualKey && !character) return 0;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool alt = m == WM_SYSKEYDOWN || m == WM_SYSCHAR || GetKeyState(VK_MENU) < 0;
  for (const res::AccelEntry& e : found->second) {
    bool entryVirtual = (e.fVirt & FVIRTKEY) != 0;
    // Key entries are compared with key-down messages and character entries with character
    // messages, because the same number means different things in the two.
    if (entryVirtual != virtualKey) continue;
    if (e.key != msg->wParam) continue;
    if (((e.fVirt & FALT) != 0) != alt) continue;
    // A character already reflects Shift and Ctrl, so those two are compared for virtual keys
    // only.
    if (entryVirtual) {
      if (((e.fVirt & FSHIFT) != 0) != shift) continue;
      if (((e.fVirt & FCONTROL) != 0) != ctrl) continue;
    }
    // A command whose menu item is greyed or disabled is swallowed.
    HMENU bar = GetMenu(window);
    HMENU holder;
    int position;
    if (bar && !IsIconic(window)) {
      // Sent before the state is read, so the program can bring its greyed items up to date as if
      // the menu had been opened.
      SendMessage(window, WM_INITMENU, static_cast<WPARAM>(WORD(bar)), 0);
      if (menu::FindCommand(bar, e.cmd, holder, position)) {
        UINT state = GetMenuState(holder, static_cast<UINT>(position), MF_BYPOSITION);
        if (state & (MF_GRAYED | MF_DISABLED)) return 1;
        // The 1 in the high word tells the window that the command came from an accelerator; a
        // menu choice sends 0 there.
        SendMessage(window, WM_COMMAND, e.cmd, MAKELPARAM(0, 1));
        return 1;
      }
    }
    HMENU sys = GetSystemMenu(window, FALSE);
    if ((GetWindowLong(window, GWL_STYLE) & WS_SYSMENU) &&
        menu::FindCommand(sys, e.cmd, holder, position)) {
      // The grey states may date from an earlier window state, so they are renewed before being
      // tested.
      menu::RefreshSystemMenu(window, sys);
      UINT state = GetMenuState(holder, static_cast<UINT>(position), MF_BYPOSITION);
      if (state & (MF_GRAYED | MF_DISABLED)) return 1;
      SendMessage(window, WM_SYSCOMMAND, e.cmd, 0);
      return 1;
    }
    // A command found in neither menu is still delivered, so accelerators work without a menu
    // item.
    SendMessage(window, WM_COMMAND, e.cmd, MAKELPARAM(0, 1));
    return 1;
  }
  return 0;
}
