// The menu bar in a window's frame, popup menus and the modal menu loop that works them
// by mouse and keyboard.
#include <algorithm>
#include <map>
#include <vector>

#include "../controls/control_util.h"
#include "../menu_bar_hooks.h"
#include "menu_internal.h"
#include "menu_tracking.h"

namespace platform::menu {
namespace {

// Lays out, draws and runs menus: the bar inside a window's frame and a stack of popup windows.
// One modal run keeps its state in a Loop on the stack of TrackBar or TrackPopup, and g_loop
// points to it so that painting and the query functions can see the selection. RunLoop pulls
// messages while the owner holds the capture and hands them to Key, Char or Mouse, which move the
// selection, push or pop levels, or choose a command. The chosen command is posted to the owner
// once the popups are gone. The frame code gets in through the hooks set by InstallMenuBarHooks.
constexpr char kPopupClass[] = "#32768";

HFONT MenuFont() { return HFONT(WORD(GetStockObject(SYSTEM_FONT))); }

// The defaults stand in when the device context reports no usable text metrics, so layouts never
// divide space by a zero height or width.
struct Metrics {
  int height = 16;
  int avg = 7;
};

Metrics FontMetrics() {
  HDC dc = CreateCompatibleDC(HDC());
  HFONT old = SelectObject(dc, MenuFont());
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  Metrics m;
  if (tm.tmHeight > 0) m.height = tm.tmHeight;
  if (tm.tmAveCharWidth > 0) m.avg = tm.tmAveCharWidth;
  return m;
}

// One bar row: the system's menu height, but at least the font height plus 3, so that a font of 16
// needs 19 even if SM_CYMENU is smaller.
int RowHeight() { return std::max(GetSystemMetrics(SM_CYMENU), FontMetrics().height + 3); }

std::string Label(const Item& it) {
  size_t tab = it.text.find('\t');
  return tab == std::string::npos ? it.text : it.text.substr(0, tab);
}
std::string Hint(const Item& it) {
  size_t tab = it.text.find('\t');
  return tab == std::string::npos ? std::string() : it.text.substr(tab + 1);
}

int LabelWidth(HDC dc, const std::string& s) { return ctl::MnemonicTextExtent(dc, s).cx; }

// Item rectangles of a menu bar, relative to the bar's top-left corner.
std::vector<RECT> BarLayout(HMENU menu, int width) {
  // The result runs parallel to the menu's items, one rectangle for each, separators included.
  // Painting and hit testing rely on equal indexes. An unknown menu gives an empty list.
  std::vector<RECT> rects;
  Menu* m = Find(menu);
  if (!m) return rects;
  HDC dc = CreateCompatibleDC(HDC());
  HFONT old = SelectObject(dc, MenuFont());
  Metrics fm = FontMetrics();
  int rowH = RowHeight();
  int x = 0, y = 0;
  for (const Item& it : m->items) {
    int w = LabelWidth(dc, Label(it)) + 2 * fm.avg;
    // A row breaks only when something is already on it, so an item wider than the bar gets a row
    // to itself and leaves no empty one before it. With width 100, an average character of 7 and
    // labels of 40, 30 and 30, the items are 54, 44 and 44 wide: two fill the row to 98 and the
    // third starts the next row.
    if ((x > 0 && x + w > width) || (it.flags & (MF_MENUBREAK | MF_MENUBARBREAK) && x > 0)) {
      x = 0;
      y += rowH;
    }
    rects.push_back(RECT{x, y, x + w, y + rowH});
    x += w;
  }
  // The old font goes back before the context is deleted, since a context should not be destroyed
  // with a foreign object selected.
  SelectObject(dc, old);
  DeleteDC(dc);
  return rects;
}

// Takes the bottom of the last rectangle as the height of all rows. A menu without items still
// gets one row, and an unknown handle gets no bar at all.
int BarHeightFor(HMENU menu, int width) {
  Menu* m = Find(menu);
  if (!m) return 0;
  std::vector<RECT> rects = BarLayout(menu, width);
  int rows = rects.empty() ? RowHeight() : rects.back().bottom;
  return rows + 1;  // the line under the bar
}

// Item rectangles of a popup, relative to its client area; `size` gets the client size.
std::vector<RECT> PopupLayout(HMENU menu, SIZE& size) {
  std::vector<RECT> rects;
  Menu* m = Find(menu);
  size = SIZE{0, 0};
  if (!m) return rects;
  HDC dc = CreateCompatibleDC(HDC());
  HFONT old = SelectObject(dc, MenuFont());
  Metrics fm = FontMetrics();
  // The layout and the item text share this font height; the two extra pixels leave one above and
  // one below the text.
  int rowH = fm.height + 2;
  int labelW = 0, hintW = 0;
  for (const Item& it : m->items) {
    labelW = std::max(labelW, LabelWidth(dc, Label(it)));
    hintW = std::max(hintW, LabelWidth(dc, Hint(it)));
  }
  // From left to right: 16 for the check mark, the widest label, a gap and the widest hint if
  // there are hints, then 16 for the submenu arrow. A label of 60, a hint of 40 and an average of
  // 7 give 16 + 60 + 14 + 40 + 16 = 146; without hints it is 92. DrawItemText and PaintPopup use
  // the same 16s, so change them together.
  int width = 16 + labelW + (hintW ? 2 * fm.avg + hintW : 0) + 16;
  int y = 0;
  for (const Item& it : m->items) {
    int h = (it.flags & MF_SEPARATOR) ? rowH / 2 : rowH;
    rects.push_back(RECT{0, y, width, y + h});
    y += h;
  }
  // A popup without items keeps a height of 2, so its window never has an empty client area.
  size = SIZE{width, std::max(y, 2)};
  SelectObject(dc, old);
  DeleteDC(dc);
  return rects;
}

void DrawCheck(HDC dc, int x, int y, COLORREF c) {
  // A small tick, 7 wide and 6 high.
  static const int pts[][2] = {{0, 3}, {1, 4}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {6, 1}, {7, 0}};
  for (const auto& p : pts) {
    SetPixel(dc, x + p[0], y + p[1], c);
    SetPixel(dc, x + p[0], y + p[1] + 1, c);
  }
}

void DrawItemText(HDC dc, const Item& it, const RECT& r, bool hilite, bool popup, const Metrics& fm,
                  int hintRight) {
  bool grey = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
  COLORREF fg = hilite ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT);
  // Grey wins over the highlight colour, while the background below still follows the highlight: a
  // disabled item can be selected and shows it, though Choose will not accept it.
  if (grey) fg = GetSysColor(COLOR_GRAYTEXT);
  FillRect(dc, &r, ctl::SysBrush(hilite ? COLOR_HIGHLIGHT : COLOR_MENU));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, fg);
  int ty = r.top + (r.bottom - r.top - fm.height) / 2;
  int x = popup ? r.left + 16 : r.left + fm.avg;
  ctl::DrawMnemonicText(dc, x, ty, Label(it));
  // Bar items show neither check mark, hint nor arrow; hintRight matters only from here on.
  if (!popup) return;
  if (it.flags & MF_CHECKED) DrawCheck(dc, r.left + 4, ty + fm.height / 2 - 4, fg);
  std::string hint = Hint(it);
  if (!hint.empty()) {
    int hw = LabelWidth(dc, hint);
    // Hints are aligned by their right edge, so hints of different lengths end in one column.
    ctl::DrawMnemonicText(dc, hintRight - hw, ty, hint);
  }
  if (it.flags & MF_POPUP) {
    int ax = r.right - 10, ay = (r.top + r.bottom) / 2;
    // Four columns, each one pixel wide and 7, 5, 3 and 1 high, make a triangle pointing right.
    for (int i = 0; i < 4; ++i) {
      RECT l{ax + i, ay - 3 + i, ax + i + 1, ay + 4 - i};
      FillRect(dc, &l, ctl::ColorBrush(fg));
    }
  }
}

// ---------------------------------------------------------------------------------------
// The menu loop

struct Level {
  HMENU menu;
  HWND window;  // popup window; none for the bar
  int sel = -1;
  RECT screen{};                // the level's area on the screen
  std::vector<RECT> items;      // screen coordinates
};

// The state of one modal run. Level 0 is the bar or the first popup, and the last level is the one
// the keyboard works on. The command counts only when haveCommand is set, because 0 may be an
// item's id.
struct Loop {
  HWND owner{};
  bool system = false;   // the system menu
  bool hasBar = false;   // level 0 is the window's menu bar
  std::vector<Level> levels;
  bool done = false;
  UINT command = 0;
  bool haveCommand = false;
};

// Not null while a menu is being tracked. It also keeps a second run from starting inside the
// first.
Loop* g_loop = nullptr;
// Kept in window coordinates, so an entry stays right when the window moves. PaintBarInto writes
// it, and the mouse and tracking code read it.
std::map<WORD, RECT> g_barRects;  // window -> bar, window coordinates, as last painted

void PaintBarNow(HWND window);

void PaintPopup(HWND w, HDC dc) {
  // A popup window finds its menu by looking for itself among the levels of the running loop; a
  // window whose level is already gone paints nothing.
  if (!g_loop) return;
  for (size_t li = 0; li < g_loop->levels.size(); ++li) {
    Level& lv = g_loop->levels[li];
    if (lv.window != w) continue;
    Menu* m = Find(lv.menu);
    if (!m) return;
    RECT c{};
    GetClientRect(w, &c);
    FillRect(dc, &c, ctl::SysBrush(COLOR_MENU));
    HFONT old = SelectObject(dc, MenuFont());
    Metrics fm = FontMetrics();
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    // Both counts limit the walk, because the owner may have changed the menu since the rectangles
    // were made.
    for (size_t i = 0; i < m->items.size() && i < lv.items.size(); ++i) {
      RECT r = lv.items[i];
      // Level rectangles are in screen coordinates for hit testing; drawing needs them relative to
      // the client area.
      OffsetRect(&r, -origin.x, -origin.y);
      const Item& it = m->items[i];
      if (it.flags & MF_SEPARATOR) {
        int y = (r.top + r.bottom) / 2;
        RECT line{r.left, y, r.right, y + 1};
        FillRect(dc, &line, ctl::SysBrush(COLOR_MENUTEXT));
        continue;
      }
      DrawItemText(dc, it, r, static_cast<int>(i) == lv.sel, true, fm, r.right - 16);
    }
    SelectObject(dc, old);
    return;
  }
}

LRESULT PopupProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(w, &ps);
      PaintPopup(w, dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // PaintPopup fills the whole client area itself, so erasing first would only make the popup
      // flicker.
      return 1;
    case WM_MOUSEACTIVATE:
      // The owner must stay the active window while its popups are used.
      return MA_NOACTIVATE;
    default:
      return DefWindowProc(w, msg, wParam, lParam);
  }
}

// Draws at once instead of leaving it to the queue, where paint messages come after posted
// messages and input and the highlight would trail behind the mouse.
void RepaintLevel(Level& lv) {
  if (lv.window) {
    InvalidateRect(lv.window, nullptr, FALSE);
    UpdateWindow(lv.window);
  } else if (g_loop) {
    PaintBarNow(g_loop->owner);
  }
}

// Gives null for an index of -1 or one past the end. The pointer leads into the menu's own vector,
// so it holds only until the items change, which a message sent to the owner can cause.
const Item* ItemAt(const Level& lv, int i) {
  Menu* m = Find(lv.menu);
  if (!m || i < 0 || i >= static_cast<int>(m->items.size())) return nullptr;
  return &m->items[static_cast<size_t>(i)];
}

void SendSelect(Loop& L, size_t levelIndex, bool mouse) {
  Level& lv = L.levels[levelIndex];
  const Item* it = ItemAt(lv, lv.sel);
  if (!it) return;
  UINT flags = it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR |
                            MF_BITMAP | MF_OWNERDRAW);
  flags |= MF_HILITE;
  if (mouse) flags |= MF_MOUSESELECT;
  if (L.system) flags |= MF_SYSMENU;
  // WM_MENUSELECT names a popup item by the handle of its menu and a plain item by its command id;
  // a separator is reported as 0.
  WORD item = (it->flags & MF_POPUP) ? WORD(it->sub) : static_cast<WORD>(it->id);
  if (it->flags & MF_SEPARATOR) item = 0;
  SendMessage(L.owner, WM_MENUSELECT, item, MAKELPARAM(static_cast<WORD>(flags), WORD(lv.menu)));
}

void Select(Loop& L, size_t levelIndex, int i, bool mouse) {
  Level& lv = L.levels[levelIndex];
  // Mouse moves within one item end here, so the owner hears of an item once and nothing is drawn
  // twice.
  if (lv.sel == i) return;
  lv.sel = i;
  RepaintLevel(lv);
  if (i >= 0) SendSelect(L, levelIndex, mouse);
}

// Leaves levelIndex as the last level. Each level leaves the stack before its window is destroyed,
// so messages sent during the destruction no longer find it.
void CloseAbove(Loop& L, size_t levelIndex) {
  while (L.levels.size() > levelIndex + 1) {
    HWND w = L.levels.back().window;
    L.levels.pop_back();
    if (w) DestroyWindow(w);
  }
}

// Walks from `from` in the direction of step, wrapping at both ends, and visits each item at most
// once. Only separators are skipped; greyed items can be selected. Gives -1 if there is nothing
// else.
int FirstSelectable(HMENU menu, int from, int step) {
  Menu* m = Find(menu);
  if (!m || m->items.empty()) return -1;
  int n = static_cast<int>(m->items.size());
  for (int k = 0; k < n; ++k) {
    // The second addition brings negative remainders back into range: with 5 items, from = -1
    // becomes 4, and from = 5 becomes 0.
    int i = ((from + step * k) % n + n) % n;
    if (!(m->items[static_cast<size_t>(i)].flags & MF_SEPARATOR)) return i;
  }
  return -1;
}

void ShowPopupLevel(Loop& L, HMENU popup, POINT at, bool alignRightOf, const RECT& parent) {
  Menu* m = Find(popup);
  if (!m) return;
  SIZE size{};
  std::vector<RECT> rects = PopupLayout(popup, size);
  RECT frame{0, 0, size.cx, size.cy};
  // The layout gives the client size, so the border is added to get the window's size.
  AdjustWindowRectEx(&frame, WS_POPUP | WS_BORDER, FALSE, WS_EX_TOPMOST);
  int w = frame.right - frame.left, h = frame.bottom - frame.top;
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  int x = at.x, y = at.y;
  // A submenu with no room on the right moves to the left side of its parent; other popups are
  // pushed back to the screen's edge. On a screen 640 wide, a submenu 250 wide at x = 418 whose
  // parent starts at 300 goes to 50.
  if (x + w > sw) x = alignRightOf ? parent.left - w : sw - w;
  if (y + h > sh) y = std::max(0, sh - h);
  if (x < 0) x = 0;
  HWND win = CreateWindowEx(WS_EX_TOPMOST, kPopupClass, "", WS_POPUP | WS_BORDER, x, y, w, h,
                            L.owner, HMENU(), HINSTANCE(), nullptr);
  Level lv;
  lv.menu = popup;
  lv.window = win;
  POINT origin{0, 0};
  if (win) ClientToScreen(win, &origin);
  // The window's real client origin is used, so the rectangles account for the border.
  for (RECT r : rects) {
    OffsetRect(&r, origin.x, origin.y);
    lv.items.push_back(r);
  }
  lv.screen = RECT{x, y, x + w, y + h};
  // The level is on the stack before the window is shown, because PaintPopup finds its menu there.
  // Adding it may move the stored levels, so references to them must not be used after this call.
  L.levels.push_back(lv);
  if (win) {
    // Shown without activation, so the owner keeps its active caption and the focus.
    SetWindowPos(win, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(win);
  }
}

// Opens the popup of the selected item of a level.
bool OpenSub(Loop& L, size_t levelIndex, bool selectFirst) {
  Level& lv = L.levels[levelIndex];
  const Item* it = ItemAt(lv, lv.sel);
  if (!it || !(it->flags & MF_POPUP) || (it->flags & (MF_GRAYED | MF_DISABLED))) return false;
  CloseAbove(L, levelIndex);
  // Copied out before the message below, whose handler may change the menu and leave the item
  // pointer dangling.
  HMENU sub = it->sub;
  // Gives the owner a chance to grey, check or change items before the popup is measured.
  SendMessage(L.owner, WM_INITMENUPOPUP, static_cast<WPARAM>(WORD(sub)),
              MAKELPARAM(static_cast<WORD>(lv.sel), L.system ? 1 : 0));
  Level& again = L.levels[levelIndex];
  RECT r = again.items[static_cast<size_t>(again.sel)];
  // A submenu overlaps its parent's right edge by 2 pixels and starts level with its item; a bar's
  // popup hangs from the item's lower left corner.
  POINT at = again.window ? POINT{again.screen.right - 2, r.top} : POINT{r.left, r.bottom};
  ShowPopupLevel(L, sub, at, again.window != HWND(), again.screen);
  // The size tells whether a level was really added; ShowPopupLevel adds none if the menu no
  // longer exists.
  if (selectFirst && L.levels.size() == levelIndex + 2)
    Select(L, levelIndex + 1, FirstSelectable(sub, 0, 1), false);
  return true;
}

// Acts on the selected item: a popup item opens, a separator or disabled item does nothing and
// leaves the menu up, and a command ends the loop. The command is only noted here; RunLoop posts
// it.
void Choose(Loop& L, size_t levelIndex, bool keyboard) {
  Level& lv = L.levels[levelIndex];
  const Item* it = ItemAt(lv, lv.sel);
  if (!it) return;
  if (it->flags & MF_POPUP) {
    OpenSub(L, levelIndex, keyboard);
    return;
  }
  if (it->flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) return;
  L.command = it->id;
  L.haveCommand = true;
  L.done = true;
}

bool InRect(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The level and item under a screen point, topmost level first.
bool HitLevel(const Loop& L, POINT p, size_t& level, int& item) {
  for (size_t k = L.levels.size(); k-- > 0;) {
    const Level& lv = L.levels[k];
    // The bar has no window and counts only where it has items, so a press on its empty part is a
    // press outside. In a popup, a point on the border is a hit with item -1, which keeps the menu
    // open.
    bool inside = lv.window ? InRect(lv.screen, p) : false;
    for (size_t i = 0; i < lv.items.size(); ++i) {
      if (InRect(lv.items[i], p)) {
        level = k;
        item = static_cast<int>(i);
        return true;
      }
    }
    if (inside) {
      level = k;
      item = -1;
      return true;
    }
  }
  return false;
}

// Compares without regard to case, by the label alone, so a key hint cannot supply a mnemonic. If
// several items share one, the first is taken.
int MnemonicItem(HMENU menu, BYTE ch) {
  Menu* m = Find(menu);
  if (!m) return -1;
  BYTE want = ctl::ToUpper1252(ch);
  for (size_t i = 0; i < m->items.size(); ++i)
    if (ctl::MnemonicOf(Label(m->items[i])) == want) return static_cast<int>(i);
  return -1;
}

void Key(Loop& L, UINT vk) {
  size_t top = L.levels.size() - 1;
  Level& lv = L.levels[top];
  bool onBar = L.hasBar && top == 0;
  switch (vk) {
    case VK_MENU:
    case VK_F10:
      L.done = true;
      break;
    case VK_ESCAPE:
      if (top > 0) {
        CloseAbove(L, top - 1);
        // The selection of the level below did not change, so Select would stay silent; the owner
        // is told of it again directly.
        SendSelect(L, top - 1, false);
        if (L.levels.size() == 1 && !L.hasBar) L.done = true;
      } else {
        L.done = true;
      }
      break;
    case VK_UP:
    case VK_DOWN:
      if (onBar) {
        OpenSub(L, 0, true);
      } else {
        int step = vk == VK_DOWN ? 1 : -1;
        // With nothing selected, Down starts at the first item and Up at the last, since -1 wraps
        // round to it.
        int from = lv.sel < 0 ? (step > 0 ? 0 : -1) : lv.sel + step;
        Select(L, top, FirstSelectable(lv.menu, from, step), false);
      }
      break;
    case VK_LEFT:
    case VK_RIGHT: {
      if (!onBar && vk == VK_RIGHT) {
        const Item* it = ItemAt(lv, lv.sel);
        if (it && (it->flags & MF_POPUP)) {
          OpenSub(L, top, true);
          break;
        }
      }
      // In a nested submenu, Left only closes that submenu. In a popup hanging directly from the
      // bar it goes on below and moves to the neighbouring bar item.
      if (!onBar && vk == VK_LEFT && top >= 2) {
        CloseAbove(L, top - 1);
        break;
      }
      if (!L.hasBar) break;
      // Must be read before the popups are closed: the neighbouring item opens only if one was
      // open.
      bool wasOpen = L.levels.size() > 1;
      CloseAbove(L, 0);
      int step = vk == VK_RIGHT ? 1 : -1;
      Select(L, 0, FirstSelectable(L.levels[0].menu, L.levels[0].sel + step, step), false);
      if (wasOpen) OpenSub(L, 0, true);
      break;
    }
    case VK_RETURN:
      Choose(L, top, true);
      break;
    default:
      break;
  }
}

// TranslateMessage would turn Enter, Escape, Backspace and Tab into WM_CHAR messages, which go to
// the front of the posted queue and could outlast the loop.
bool IsNavigationKey(UINT vk) {
  switch (vk) {
    case VK_MENU: case VK_F10: case VK_ESCAPE: case VK_RETURN: case VK_UP: case VK_DOWN:
    case VK_LEFT: case VK_RIGHT: case VK_TAB: case VK_BACK: case VK_SHIFT: case VK_CONTROL:
      return true;
    default:
      return false;
  }
}

void Char(Loop& L, BYTE ch) {
  // Drops control characters, such as the 1 that Ctrl+A produces, so they neither beep nor match
  // an item.
  if (ch < 0x20) return;
  size_t top = L.levels.size() - 1;
  int i = MnemonicItem(L.levels[top].menu, ch);
  if (i < 0) {
    MessageBeep(0);
    return;
  }
  Select(L, top, i, false);
  Choose(L, top, true);
}

void Mouse(Loop& L, const MSG& m) {
  // The message's own screen position is used, since the coordinates in lParam are relative to the
  // window that got the message, usually the owner with its capture.
  POINT p = m.pt;
  size_t level = 0;
  int item = -1;
  bool hit = HitLevel(L, p, level, item);
  bool down = m.message == WM_LBUTTONDOWN || m.message == WM_NCLBUTTONDOWN ||
              m.message == WM_RBUTTONDOWN || m.message == WM_NCRBUTTONDOWN ||
              m.message == WM_LBUTTONDBLCLK || m.message == WM_NCLBUTTONDBLCLK;
  bool up = m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP ||
            m.message == WM_RBUTTONUP || m.message == WM_NCRBUTTONUP;
  bool move = m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE;
  bool buttonDown = (GetKeyState(VK_LBUTTON) < 0) || (GetKeyState(VK_RBUTTON) < 0);
  // A move or release outside changes nothing, so letting go of the button that opened a popup
  // does not close it.
  if (!hit) {
    if (down) L.done = true;  // a press outside closes the menu
    return;
  }
  Level& lv = L.levels[level];
  bool isBar = L.hasBar && level == 0;
  if (move) {
    if (item < 0) return;
    if (isBar) {
      // The bar follows the pointer only while a popup is open or a button is held; after a mere
      // activation by key it ignores the mouse passing over it.
      if ((L.levels.size() > 1 || buttonDown) && lv.sel != item) {
        CloseAbove(L, 0);
        Select(L, 0, item, true);
        OpenSub(L, 0, false);
      }
      return;
    }
    if (lv.sel != item) {
      CloseAbove(L, level);
      Select(L, level, item, true);
      const Item* it = ItemAt(L.levels[level], item);
      if (it && (it->flags & MF_POPUP)) OpenSub(L, level, false);
    }
    return;
  }
  if (down) {
    if (isBar) {
      if (item < 0) return;
      if (lv.sel == item && L.levels.size() > 1) {
        L.done = true;  // a second press on the open item closes the menu
        return;
      }
      CloseAbove(L, 0);
      Select(L, 0, item, true);
      OpenSub(L, 0, false);
    } else if (item >= 0 && lv.sel != item) {
      CloseAbove(L, level);
      Select(L, level, item, true);
    }
    return;
  }
  // Commands are chosen on release, so a press can be dragged along the popup first. A release on
  // the bar is ignored, which lets a simple click leave its popup open.
  if (up && !isBar && item >= 0) {
    Select(L, level, item, true);
    Choose(L, level, false);
  }
}

// The loop is current (for painting and hit testing) from before its first popup opens.
void RunLoop(Loop& L, Loop* outer) {
  SetCapture(L.owner);
  while (!L.done) {
    MSG m{};
    if (!GetMessage(&m, HWND(), 0, 0)) {
      // GetMessage has already taken the quit request from the queue. It is posted again so that
      // the program's own loop ends too.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // A handler run by an earlier message may have destroyed the owner; without it there is nobody
    // to report to.
    if (!IsWindow(L.owner)) break;
    switch (m.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // Only letters become characters (mnemonics); the keys the loop works with must
        // leave no character behind for the window that has the focus afterwards.
        if (!IsNavigationKey(m.wParam)) TranslateMessage(&m);
        Key(L, m.wParam);
        break;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        break;
      case WM_CHAR:
      case WM_SYSCHAR:
        Char(L, static_cast<BYTE>(m.wParam));
        break;
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case WM_RBUTTONDBLCLK:
      case WM_NCMOUSEMOVE:
      case WM_NCLBUTTONDOWN:
      case WM_NCLBUTTONUP:
      case WM_NCLBUTTONDBLCLK:
      case WM_NCRBUTTONDOWN:
      case WM_NCRBUTTONUP:
        Mouse(L, m);
        break;
      case WM_MOUSEWHEEL:
        break;
      default:
        DispatchMessage(&m);
        break;
    }
    // A dispatched message may have released or moved the capture, and without it the loop would
    // miss presses outside its windows.
    if (GetCapture() != L.owner && !L.done && IsWindow(L.owner)) SetCapture(L.owner);
  }
  CloseAbove(L, 0);
  // CloseAbove keeps level 0. For a bar that level has no window, but a free popup's window has to
  // be destroyed here.
  if (!L.hasBar && !L.levels.empty() && L.levels[0].window) {
    DestroyWindow(L.levels[0].window);
    L.levels[0].window = HWND();
  }
  if (GetCapture() == L.owner) ReleaseCapture();
  // Cleared before the bar is painted, so it is drawn without the selection, and before the
  // messages below, so their handlers may start a menu of their own.
  g_loop = outer;
  if (IsWindow(L.owner)) {
    if (L.hasBar) PaintBarNow(L.owner);
    // What the popups covered is drawn again before the chosen command runs, so that a
    // dialog it opens does not merge its own repaint with this one.
    UpdateWindow(L.owner);
    // Flags of 0xFFFF with no menu tell the owner that the menu has closed, so it can clear a
    // status line, for example.
    SendMessage(L.owner, WM_MENUSELECT, 0, MAKELPARAM(0xFFFF, 0));
    SendMessage(L.owner, WM_EXITMENULOOP, 0, 0);
    // Posted, not sent: the command runs from the queue after this call has unwound and the Loop
    // is gone.
    if (L.haveCommand)
      PostMessage(L.owner, L.system ? WM_SYSCOMMAND : WM_COMMAND, static_cast<WPARAM>(L.command), 0);
  }
}

// Climbs from a child control to the window whose frame carries the menu, stopping at the first
// window that is not a child or has no parent.
HWND MenuOwnerOf(HWND window) {
  while (window && (GetWindowLong(window, GWL_STYLE) & WS_CHILD) && GetParent(window))
    window = GetParent(window);
  return window;
}

// Starts the loop on the window's menu bar with item `open` opened (or only selected).
void TrackBar(HWND window, int select, bool open, bool selectFirst, bool mouse) {
  HMENU bar = GetMenu(window);
  if (!Find(bar) || g_loop) return;
  Loop L;
  Loop* outer = g_loop;
  g_loop = &L;
  L.owner = window;
  L.hasBar = true;
  SendMessage(window, WM_ENTERMENULOOP, 0, 0);
  // Sent before the bar is laid out, so changes the owner makes to the items here are still
  // measured.
  SendMessage(window, WM_INITMENU, static_cast<WPARAM>(WORD(bar)), 0);
  Level lv;
  lv.menu = bar;
  RECT wr{};
  GetWindowRect(window, &wr);
  auto found = g_barRects.find(WORD(window));
  RECT barRect;
  if (found != g_barRects.end()) {
    barRect = found->second;
  } else {
    // Not painted yet: the bar lies right above the client area.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT client{};
    GetClientRect(window, &client);
    // Worked example: a window at (100, 50) with its client origin at (104, 92) and a bar 19 high
    // gives a bar from 23 to 42 in window coordinates, starting at x = 4.
    int h = BarHeightFor(bar, client.right);
    barRect = RECT{origin.x - wr.left, origin.y - wr.top - h, origin.x - wr.left + client.right,
                   origin.y - wr.top};
  }
  for (RECT r : BarLayout(bar, barRect.right - barRect.left)) {
    // Window coordinates become screen coordinates: a bar at (4, 23) in a window at (100, 50)
    // starts at (104, 73).
    OffsetRect(&r, wr.left + barRect.left, wr.top + barRect.top);
    lv.items.push_back(r);
  }
  lv.screen = RECT{wr.left + barRect.left, wr.top + barRect.top, wr.left + barRect.right,
                   wr.top + barRect.bottom};
  L.levels.push_back(lv);
  // With -1 nothing is selected, but the loop still runs and the arrow keys can pick an item.
  if (select >= 0) {
    Select(L, 0, select, mouse);
    if (open) OpenSub(L, 0, selectFirst);
  }
  RunLoop(L, outer);
}

void TrackPopup(HWND owner, HMENU popup, POINT at, bool system) {
  if (!Find(popup) || g_loop) return;
  Loop L;
  Loop* outer = g_loop;
  g_loop = &L;
  L.owner = owner;
  L.system = system;
  SendMessage(owner, WM_ENTERMENULOOP, 0, 0);
  SendMessage(owner, WM_INITMENU, static_cast<WPARAM>(WORD(popup)), 0);
  // Runs before WM_INITMENUPOPUP, so the owner's handler sees the refreshed state and its own
  // changes stand.
  if (system) RefreshSystemMenu(owner, popup);
  SendMessage(owner, WM_INITMENUPOPUP, static_cast<WPARAM>(WORD(popup)), MAKELPARAM(0, system ? 1 : 0));
  // The system menu has no bar item to select, so the owner is told here that the menu itself was
  // picked.
  if (system)
    SendMessage(owner, WM_MENUSELECT, static_cast<WPARAM>(WORD(popup)),
                MAKELPARAM(static_cast<WORD>(MF_POPUP | MF_SYSMENU | MF_HILITE), WORD(popup)));
  ShowPopupLevel(L, popup, at, false, RECT{});
  RunLoop(L, outer);
}

// ---- hooks ----

int HookBarHeight(HWND window, int width) {
  HMENU bar = GetMenu(window);
  if (!Find(bar)) return 0;
  return BarHeightFor(bar, width);
}

void PaintBarInto(HWND window, HDC dc, const RECT& bar) {
  // Remembered even when there is no menu to draw. PaintBarNow, HookMouseDown and TrackBar depend
  // on this place.
  g_barRects[WORD(window)] = bar;
  HMENU menu = GetMenu(window);
  Menu* m = Find(menu);
  FillRect(dc, &bar, ctl::SysBrush(COLOR_MENU));
  // The bottom pixel row is the extra 1 that BarHeightFor adds below the items.
  RECT line{bar.left, bar.bottom - 1, bar.right, bar.bottom};
  FillRect(dc, &line, ctl::SysBrush(COLOR_WINDOWFRAME));
  if (!m) return;
  HFONT old = SelectObject(dc, MenuFont());
  Metrics fm = FontMetrics();
  std::vector<RECT> rects = BarLayout(menu, bar.right - bar.left);
  int sel = -1;
  if (g_loop && g_loop->owner == window && g_loop->hasBar) sel = g_loop->levels[0].sel;
  for (size_t i = 0; i < rects.size() && i < m->items.size(); ++i) {
    RECT r = rects[i];
    OffsetRect(&r, bar.left, bar.top);
    // An item is lit either by the running loop or by its own MF_HILITE flag, which works without
    // a loop.
    bool hilite = static_cast<int>(i) == sel || (m->items[i].flags & MF_HILITE);
    DrawItemText(dc, m->items[i], r, hilite, false, fm, r.right);
  }
  SelectObject(dc, old);
}

// Repaints the bar alone, outside the normal frame painting. It needs a place recorded by an
// earlier paint and does nothing without one.
void PaintBarNow(HWND window) {
  auto found = g_barRects.find(WORD(window));
  if (found == g_barRects.end() || !IsWindow(window)) return;
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  PaintBarInto(window, dc, found->second);
  ReleaseDC(window, dc);
}

void HookMouseDown(HWND window, POINT screen) {
  HMENU bar = GetMenu(window);
  if (!Find(bar)) return;
  RECT wr{};
  GetWindowRect(window, &wr);
  auto found = g_barRects.find(WORD(window));
  if (found == g_barRects.end()) return;
  int item = -1;
  std::vector<RECT> rects = BarLayout(bar, found->second.right - found->second.left);
  for (size_t i = 0; i < rects.size(); ++i) {
    RECT r = rects[i];
    OffsetRect(&r, wr.left + found->second.left, wr.top + found->second.top);
    if (InRect(r, screen)) item = static_cast<int>(i);
  }
  if (item < 0) return;
  // The press that led here is already used up, so the popup is opened at once with nothing
  // selected in it. This returns only when the menu has closed.
  TrackBar(window, item, true, false, true);
}

bool HookKeyActivate(HWND window, UINT vkOrChar, bool isChar) {
  HWND owner = MenuOwnerOf(window);
  HMENU bar = GetMenu(owner);
  if (!Find(bar)) return false;
  if (!isChar) {
    // Activation without a letter only selects the first item; Down, Up or Enter then opens it.
    TrackBar(owner, FirstSelectable(bar, 0, 1), false, false, false);
    return true;
  }
  int item = MnemonicItem(bar, static_cast<BYTE>(vkOrChar));
  // False tells the caller that no bar item has this mnemonic and no menu was started.
  if (item < 0) return false;
  TrackBar(owner, item, true, true, false);
  return true;
}

void HookSystemMenu(HWND window, POINT screen) {
  (void)screen;
  HWND owner = MenuOwnerOf(window);
  if (!(GetWindowLong(owner, GWL_STYLE) & WS_SYSMENU)) return;
  HMENU sys = GetSystemMenu(owner, FALSE);
  POINT at{0, 0};
  ClientToScreen(owner, &at);
  RECT wr{};
  GetWindowRect(owner, &wr);
  int menuH = HookBarHeight(owner, wr.right - wr.left);
  // The client origin lies below the bar, so going up by the bar's height puts the popup right
  // under the caption. An origin at y = 92 with a bar 19 high gives 73.
  at.y -= menuH;
  // A minimized window shows no client area to start from, so the popup is placed at the bottom
  // edge of the icon.
  if (IsIconic(owner)) at = POINT{wr.left, wr.bottom};
  TrackPopup(owner, sys, at, true);
}

}  // namespace

// Until the frame is painted again, presses on the bar and direct repaints do nothing, and
// TrackBar works out the place from the client area.
void ForgetBar(HWND window) { g_barRects.erase(WORD(window)); }

void RegisterMenuClasses() {
  WNDCLASS probe{};
  // A second call finds the class already registered and leaves it alone.
  if (GetClassInfo(HINSTANCE(), kPopupClass, &probe)) return;
  WNDCLASS wc{};
  wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
  wc.lpfnWndProc = &PopupProc;
  wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
  wc.lpszClassName = kPopupClass;
  RegisterClass(&wc);
}

void InstallMenuBarHooks() {
  MenuBarHooks hooks{};
  hooks.barHeight = &HookBarHeight;
  hooks.paintBar = &PaintBarInto;
  hooks.mouseDown = &HookMouseDown;
  hooks.keyActivate = &HookKeyActivate;
  hooks.systemMenu = &HookSystemMenu;
  SetMenuBarHooks(hooks);
}

// Searches from the deepest level down to the first, so an open submenu with nothing selected
// yields the item it was opened from. The outputs are left untouched when the result is false.
bool HighlightedMenuItem(HWND& owner, HMENU& menu, int& position) {
  if (!g_loop) return false;
  for (auto level = g_loop->levels.rbegin(); level != g_loop->levels.rend(); ++level) {
    if (level->sel < 0) continue;
    owner = g_loop->owner;
    menu = level->menu;
    position = level->sel;
    return true;
  }
  return false;
}

// Reports only the first popup of a run without a bar; popups opened from a bar, and submenus, are
// not given.
bool OpenPopupMenu(HWND& window, HMENU& menu) {
  if (!g_loop || g_loop->hasBar || g_loop->levels.empty() || !g_loop->levels[0].window) return false;
  window = g_loop->levels[0].window;
  menu = g_loop->levels[0].menu;
  return true;
}

}  // namespace platform::menu

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect) {
  (void)reserved;
  (void)rect;
  // The checks come first because TrackPopup sends messages to the owner straight away.
  if (!platform::menu::Find(menu) || !IsWindow(owner)) return FALSE;
  SIZE size{};
  // Laid out here only for the width: aligned right at x = 300, a popup 120 wide starts at 180,
  // and centred at 240.
  platform::menu::PopupLayout(menu, size);
  if (flags & TPM_RIGHTALIGN) x -= size.cx;
  else if (flags & TPM_CENTERALIGN) x -= size.cx / 2;
  platform::menu::TrackPopup(owner, menu, POINT{x, y}, false);
  // The call returns after the menu has closed. TRUE does not mean that an item was chosen; a
  // choice reaches the owner as a posted WM_COMMAND.
  return TRUE;
}
