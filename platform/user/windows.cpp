// Window classes, window records, creation and destruction, words, properties, texts,
// the window tree, geometry, showing, activation, focus and enabling.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "remote_windows.h"
#include "user_internal.h"
#include "win_ctrl.h"

namespace platform::user {

// Keeps the window and class records in one shared state and implements the calls that create,
// look up, change and destroy them. Callers hold handles, which W turns into records. Creation
// links a record into the tree first and then runs the window procedure through its messages,
// while destruction sends its messages first and erases the record last. A window procedure may
// destroy windows, so code that sends messages looks the record up again before using it further.
// Window and client rectangles are stored in the parent's client coordinates and turned into
// screen coordinates on demand.
State& S() {
  static State state;
  return state;
}

// Gives null for a handle without a record. The map owns the record, so the pointer stays good
// while other windows come and go, but ends when this window is erased.
Window* W(HWND hwnd) {
  auto& s = S();
  auto it = s.windows.find(WORD(hwnd));
  if (it == s.windows.end()) return nullptr;
  return it->second.get();
}

// An owned popup counts too, since its parent is the desktop and its owner is kept separately.
bool IsTopLevel(const Window* w) { return w && w->parent == S().desktop; }

// Climbs until the next parent is the desktop. The desktop itself comes back unchanged, and an
// unknown handle gives a null one.
HWND TopLevelOf(HWND hwnd) {
  Window* w = W(hwnd);
  while (w && w->parent != S().desktop && w->handle != S().desktop) w = W(w->parent);
  return w ? w->handle : HWND();
}

namespace {

bool SameName(const std::string& a, LPCSTR b) { return strcasecmp(a.c_str(), b) == 0; }

// Turns an integer name into text, for example 32 into "#32", so that names and numbers can be
// stored and compared as strings. CreateWindowEx turns the menu form back into a number.
std::string NameOf(LPCSTR name) {
  if (!name) return {};
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

// Looks for a text name in order of closeness: the caller's own instance, then a global class,
// then a class of any instance. With `exactInstance` the search ends after the first step. A
// number is matched as an atom, whatever the instance.
std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE instance, bool exactInstance) {
  if (!name) return nullptr;
  auto& s = S();
  if (IS_INTRESOURCE(name)) {
    ATOM atom = ATOM(reinterpret_cast<uintptr_t>(name));
    for (auto& c : s.classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  for (auto& c : s.classes)
    if (SameName(c->name, name) && WORD(c->instance) == WORD(instance)) return c;
  if (exactInstance) return nullptr;
  for (auto& c : s.classes)
    if (SameName(c->name, name) && (c->style & CS_GLOBALCLASS)) return c;
  for (auto& c : s.classes)
    if (SameName(c->name, name)) return c;
  return nullptr;
}

HWND NewHandle() {
  auto& s = S();
  // Handles count upwards and wrap, so a stale handle rarely names a new window.
  for (int tries = 0; tries < 0x10000; ++tries) {
    // Handles are even values from 0x0020 to 0xFF00. After 0xFF00 the next would be 0xFF02, so
    // counting starts again at 0x0020.
    WORD h = s.nextHandle;
    s.nextHandle = WORD(s.nextHandle + 2);
    if (s.nextHandle < 0x0020 || s.nextHandle > 0xFF00) s.nextHandle = 0x0020;
    if (!s.windows.count(h)) return HWND(h);
  }
  // Reached when every handle in the range is in use. The tries above are enough to pass over the
  // whole range.
  return HWND();
}

// Takes the window out of its parent's list but leaves `w->parent` as it is, so a caller that
// moves the window must set the new parent itself.
void Unlink(Window* w) {
  Window* p = W(w->parent);
  if (!p) return;
  auto& c = p->children;
  c.erase(std::remove(c.begin(), c.end(), w->handle), c.end());
}

// The child list runs front first, so inserting at the beginning puts the window above its
// siblings.
void LinkFront(Window* w, HWND parent) {
  Window* p = W(parent);
  if (p) p->children.insert(p->children.begin(), w->handle);
}

LRESULT Send(HWND h, UINT m, WPARAM wp, LPARAM lp) { return SendMessage(h, m, wp, lp); }

bool FlagDefault(int v) { return v == CW_USEDEFAULT; }

// Tells the parent and then further ancestors about a child's creation or destruction. The climb
// ends after the first ancestor that is not a child itself, or at the desktop.
void SendParentNotify(Window* w, UINT event) {
  if (!w || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
  // Handle and id are copied now because a parent's handler may destroy the child before the next
  // ancestor is told.
  HWND child = w->handle;
  WORD id = w->id;
  HWND p = w->parent;
  while (Window* pw = W(p)) {
    if (pw->handle == S().desktop) break;
    Send(p, WM_PARENTNOTIFY, event, MAKELPARAM(WORD(child), id));
    if (!(pw->style & WS_CHILD)) break;
    p = pw->parent;
  }
}

// Sends WM_DESTROY to a window before its children are destroyed and WM_NCDESTROY after they are
// gone. A parent can therefore still reach its children while handling the first message, but not
// during the second.
void DestroyTree(HWND hwnd) {
  Window* w = W(hwnd);
  if (!w) return;
  // With the mark set, a DestroyWindow call from a handler returns at once instead of starting a
  // second destruction.
  w->destroying = true;
  Send(hwnd, WM_DESTROY, 0, 0);
  w = W(hwnd);
  if (!w) return;
  // A copy is needed because each destroyed child removes itself from the original list.
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) DestroyTree(k);
  w = W(hwnd);
  if (!w) return;
  Send(hwnd, WM_NCDESTROY, 0, 0);
  auto& s = S();
  // A top-level window's menu goes with it.
  if ((w = W(hwnd)) && !(w->style & WS_CHILD) && w->menu && IsMenu(w->menu)) {
    HMENU m = w->menu;
    // Cleared first, so the record does not hold the menu handle while the menu is being
    // destroyed.
    w->menu = HMENU();
    DestroyMenu(m);
  }
  // The shared state must not keep naming this window, since its handle can be given out again
  // later.
  if (s.focus == hwnd) s.focus = HWND();
  if (s.capture == hwnd) s.capture = HWND();
  if (s.active == hwnd) s.active = HWND();
  if (s.trackWindow == hwnd) EndTracking();
  CaretOwnerGone(hwnd);
  KillTimersFor(hwnd);
  RemoveMessagesFor(hwnd);
  w = W(hwnd);
  if (!w) return;
  // The parent's list is updated while the record still exists, because Unlink reads the parent
  // from it.
  Unlink(w);
  EmitEvent("window destroyed " + [&] {
    char b[8];
    snprintf(b, sizeof b, "0x%04X", WORD(hwnd));
    return std::string(b);
  }());
  // This frees the record, so no pointer to it may be used afterwards.
  s.windows.erase(WORD(hwnd));
}

// Reads two bytes, low byte first. Both must lie inside the buffer: with six bytes, index 4 works
// and index 5 gives 0, as does a negative index.
WORD ReadWord(const std::vector<BYTE>& v, int i) {
  if (i < 0 || size_t(i) + 2 > v.size()) return 0;
  return WORD(v[i] | (v[i + 1] << 8));
}
// An index that does not fit is ignored, so the buffer never grows.
void WriteWord(std::vector<BYTE>& v, int i, WORD x) {
  if (i < 0 || size_t(i) + 2 > v.size()) return;
  v[i] = BYTE(x);
  v[i + 1] = BYTE(x >> 8);
}
LONG ReadLong(const std::vector<BYTE>& v, int i) {
  if (i < 0 || size_t(i) + 4 > v.size()) return 0;
  // Each byte is widened to DWORD before the shift, so a high byte of 0x80 or more does not run
  // into the sign bit of an int.
  return LONG(DWORD(v[i]) | (DWORD(v[i + 1]) << 8) | (DWORD(v[i + 2]) << 16) |
              (DWORD(v[i + 3]) << 24));
}
void WriteLong(std::vector<BYTE>& v, int i, LONG x) {
  if (i < 0 || size_t(i) + 4 > v.size()) return;
  // The low byte goes first: 0x0A0B0C0D is stored as 0D 0C 0B 0A.
  for (int k = 0; k < 4; ++k) v[i + k] = BYTE(DWORD(x) >> (8 * k));
}

}  // namespace

void EmitEvent(const std::string& line) {
  // Without a display backend the line is dropped.
  if (DisplayBackend* b = GetDisplayBackend()) b->Event(line);
}

// Geometry helpers ------------------------------------------------------------------------

POINT ClientOriginScreen(const Window* w) {
  // Adds up the client offsets from the window to its top-level parent. With a frame's client area
  // at 14,43 and a child's at 5,6 within it, the child's origin is 19,49.
  POINT o{0, 0};
  auto& s = S();
  while (w && w->handle != s.desktop) {
    o.x += w->client.left;
    o.y += w->client.top;
    w = W(w->parent);
  }
  return o;
}

RECT WindowRectScreen(const Window* w) {
  if (!w) return RECT{};
  Window* p = W(w->parent);
  POINT o = p ? ClientOriginScreen(p) : POINT{0, 0};
  // The shift is the parent's client origin, as `rect` is relative to that and not to the window's
  // own client area.
  return Offset(w->rect, o.x, o.y);
}

RECT ClientRectScreen(const Window* w) {
  if (!w) return RECT{};
  Window* p = W(w->parent);
  POINT o = p ? ClientOriginScreen(p) : POINT{0, 0};
  // `client` is stored relative to the parent as well, so it takes the same shift as the window
  // rectangle.
  return Offset(w->client, o.x, o.y);
}

}  // namespace platform::user

using namespace platform::user;

// Classes ---------------------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  // The sizes later become unsigned buffer lengths, where a negative value would turn into a huge
  // one.
  if (wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > 4096 || wc->cbWndExtra > 4096)
    return 0;
  // Only the same instance blocks a text name here, so two instances may each have a private class
  // of that name.
  if (FindClass(wc->lpszClassName, wc->hInstance, true)) return 0;
  if (!IS_INTRESOURCE(wc->lpszClassName)) {
    // A global class of that name blocks a second global one.
    for (auto& c : S().classes)
      if ((wc->style & CS_GLOBALCLASS) && (c->style & CS_GLOBALCLASS) &&
          SameName(c->name, wc->lpszClassName))
        return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->atom = S().nextAtom++;
  c->name = NameOf(wc->lpszClassName);
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  c->menuName = wc->lpszMenuName ? NameOf(wc->lpszMenuName) : std::string();
  // These bytes belong to the class and are shared by its windows. Each window's own extra bytes
  // are allocated in CreateWindowEx.
  c->extra.assign(size_t(wc->cbClsExtra), 0);
  S().classes.push_back(c);
  return c->atom;
}

BOOL UnregisterClass(LPCSTR name, HINSTANCE instance) {
  auto c = FindClass(name, instance, true);
  if (!c) return FALSE;
  // A class stays registered while a window still uses it.
  for (auto& [h, w] : S().windows)
    if (w->cls == c) return FALSE;
  auto& v = S().classes;
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR name, WNDCLASS* wc) {
  auto c = FindClass(name, instance, false);
  if (!c || !wc) return FALSE;
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  // Both strings point into the class record, so they are no longer valid once the class is
  // unregistered and freed. An integer name comes back in its "#" form.
  wc->lpszMenuName = c->menuName.empty() ? nullptr : c->menuName.c_str();
  wc->lpszClassName = c->name.c_str();
  return TRUE;
}

int GetClassName(HWND hwnd, LPSTR buffer, int maxCount) {
  Window* w = W(hwnd);
  if (!w || !buffer || maxCount <= 0) return 0;
  // One place is kept for the NUL. A longer name is cut, and the return value is the number of
  // characters copied.
  int n = std::min<int>(int(w->cls->name.size()), maxCount - 1);
  memcpy(buffer, w->cls->name.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

WORD GetClassWord(HWND hwnd, int index) {
  Window* w = W(hwnd);
  if (!w) return 0;
  WindowClass& c = *w->cls;
  switch (index) {
    case GCW_HBRBACKGROUND: return WORD(c.background);
    case GCW_HCURSOR: return WORD(c.cursor);
    case GCW_HICON: return WORD(c.icon);
    case GCW_HMODULE: return WORD(c.instance);
    case GCW_CBWNDEXTRA: return WORD(c.wndExtra);
    case GCW_CBCLSEXTRA: return WORD(c.clsExtra);
    case GCW_STYLE: return c.style;
    // Other indexes are byte offsets into the class's extra bytes.
    default: return ReadWord(c.extra, index);
  }
}

WORD SetClassWord(HWND hwnd, int index, WORD value) {
  Window* w = W(hwnd);
  if (!w) return 0;
  WindowClass& c = *w->cls;
  // Read before the switch overwrites it, so the caller gets the previous value.
  WORD old = GetClassWord(hwnd, index);
  switch (index) {
    case GCW_HBRBACKGROUND: c.background = HBRUSH(value); break;
    case GCW_HCURSOR: c.cursor = HCURSOR(value); break;
    case GCW_HICON: c.icon = HICON(value); break;
    case GCW_STYLE: c.style = value; break;
    // These describe how the class was registered and cannot be changed here. In particular,
    // existing windows already have buffers of the registered extra size.
    case GCW_HMODULE: case GCW_CBWNDEXTRA: case GCW_CBCLSEXTRA: return 0;
    default: WriteWord(c.extra, index, value);
  }
  return old;
}

LONG GetClassLong(HWND hwnd, int index) {
  Window* w = W(hwnd);
  // There are no predefined long values for a class here, so only offsets into the extra bytes are
  // accepted.
  if (!w || index < 0) return 0;
  return ReadLong(w->cls->extra, index);
}

LONG SetClassLong(HWND hwnd, int index, LONG value) {
  Window* w = W(hwnd);
  if (!w || index < 0) return 0;
  LONG old = ReadLong(w->cls->extra, index);
  WriteLong(w->cls->extra, index, value);
  return old;
}

// Creation and destruction ----------------------------------------------------------------

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    LPVOID param) {
  auto& s = S();
  if (!s.initialized) return HWND();
  // Falls back from the caller's instance to global and then other classes, so shared classes can
  // be used from any instance.
  auto cls = FindClass(className, instance, false);
  if (!cls) return HWND();
  bool child = (style & WS_CHILD) != 0;
  if (child && !W(parent)) return HWND();
  // For a window that is not a child the parent argument names an owner. It may be null, but a
  // given handle must exist.
  if (parent && !W(parent)) return HWND();

  // Until the record moves into the map, this pointer owns it and frees it on an early return.
  auto win = std::make_unique<Window>();
  Window* w = win.get();
  w->handle = NewHandle();
  if (!w->handle) return HWND();
  w->cls = cls;
  w->proc = cls->proc;
  // The window starts hidden. ShowWindow makes it visible at the end, after its procedure has
  // handled WM_CREATE.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->instance = instance;
  w->extra.assign(size_t(cls->wndExtra), 0);
  if (child) {
    w->parent = parent;
    // For a child the menu argument carries the control id instead of a menu.
    w->id = WORD(menu);
  } else {
    w->parent = s.desktop;
    // A child given as owner is replaced by its top-level window, so a box opened from a button
    // belongs to the button's frame.
    w->owner = parent ? TopLevelOf(parent) : HWND();
    if (!menu && !cls->menuName.empty()) {
      // The class menu, by name or by number.
      const std::string& n = cls->menuName;
      // Accepts "#" with one to five digits, so "#12" loads menu number 12. Anything else is used
      // as a menu name.
      bool number = n.size() > 1 && n.size() <= 6 && n[0] == '#' &&
                    n.find_first_not_of("0123456789", 1) == std::string::npos;
      menu = LoadMenu(cls->instance,
                      number ? MAKEINTRESOURCE(WORD(std::strtoul(n.c_str() + 1, nullptr, 10))) : n.c_str());
    }
    w->menu = menu;
    // An overlapped window always has a caption.
    if (!(style & WS_POPUP)) w->style |= WS_CAPTION;
  }
  HWND hwnd = w->handle;

  // Default placement: cascade positions, three quarters of the screen.
  if (!child && !(style & WS_POPUP)) {
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    int sw = s.screen.width, sh = s.screen.height;
    if (FlagDefault(x)) {
      // Windows are placed in a cascade of eight steps. The ninth starts again at 0,0.
      int k = s.defaultPlacements++ % 8;
      x = k * step;
      // A default x decides both coordinates, so the caller's y is not used.
      y = k * step;
    }
    if (FlagDefault(width)) {
      // On a 640x480 screen this gives 480x360, and a default width replaces the height too.
      width = sw * 3 / 4;
      height = sh * 3 / 4;
    }
  }
  // Defaults that are left, as for children and popups, become zero.
  if (FlagDefault(x)) x = y = 0;
  if (FlagDefault(width)) width = height = 0;
  if (FlagDefault(y)) y = 0;
  if (FlagDefault(height)) height = 0;
  w->rect = RECT{x, y, x + width, y + height};
  // The client area equals the whole window until WM_NCCALCSIZE below takes the frame off.
  w->client = w->rect;

  // The record must be in the map before the first message, because handlers find it by handle.
  // `w` still points to it after the move.
  s.windows[WORD(hwnd)] = std::move(win);
  if (child) {
    // New children go to the bottom of their siblings.
    W(parent)->children.push_back(hwnd);
  } else {
    LinkFront(w, s.desktop);
  }

  CREATESTRUCT cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  // The procedure sees the style the caller asked for, including WS_VISIBLE, and not the adjusted
  // one in the record.
  cs.style = LONG(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;

  // A refusing handler may already have destroyed the window, so it is destroyed here only if it
  // still exists.
  auto fail = [&]() -> HWND {
    if (W(hwnd)) DestroyWindow(hwnd);
    return HWND();
  };

  if (!child || (style & WS_THICKFRAME)) {
    MINMAXINFO mm{};
    Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    if (!W(hwnd)) return HWND();
  }
  // A zero answer refuses the window, and creation ends without WM_CREATE.
  if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) return fail();
  if (!W(hwnd)) return HWND();
  {
    // The handler shrinks this copy from the window rectangle to the client rectangle, so
    // `w->rect` stays intact.
    RECT r = W(hwnd)->rect;
    Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    if (!(w = W(hwnd))) return HWND();
    w->client = r;
  }
  // Here -1 is the refusal, unlike WM_NCCREATE, where it is zero.
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) return fail();
  if (!(w = W(hwnd))) return HWND();
  w->created = true;
  {
    char b[8];
    snprintf(b, sizeof b, "0x%04X", WORD(hwnd));
    EmitEvent(std::string("window created ") + b + " " + w->cls->name);
  }
  if (child || (style & WS_VISIBLE)) {
    // A top-level window created hidden skips both messages and keeps this flag false.
    w->sizeSent = true;
    Send(hwnd, WM_SIZE, SIZE_RESTORED,
         MAKELPARAM(WORD(w->client.right - w->client.left), WORD(w->client.bottom - w->client.top)));
    if (!(w = W(hwnd))) return HWND();
    // The position is packed into two 16-bit halves, where a negative one keeps its bits: -5
    // becomes 0xFFFB.
    Send(hwnd, WM_MOVE, 0, MAKELPARAM(WORD(int16_t(w->client.left)), WORD(int16_t(w->client.top))));
    if (!(w = W(hwnd))) return HWND();
  }
  SendParentNotify(w, WM_CREATE);
  if (!W(hwnd)) return HWND();
  // The requested style is tested because WS_VISIBLE was removed from the record. Maximising wins
  // if both state bits are set.
  if (style & WS_MAXIMIZE) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  else if (style & WS_MINIMIZE) ShowWindow(hwnd, SW_SHOWMINIMIZED);
  else if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  // Showing runs handlers too, so the handle is returned only if the window survived them.
  return W(hwnd) ? hwnd : HWND();
}

BOOL DestroyWindow(HWND hwnd) {
  auto& s = S();
  Window* w = W(hwnd);
  if (!w || hwnd == s.desktop) return FALSE;
  // A repeated call during destruction counts as success, which ends recursion from handlers.
  if (w->destroying) return TRUE;
  w->destroying = true;
  // Owned windows go first.
  std::vector<HWND> owned;
  // The owned windows are collected first, since destroying them erases entries from the map this
  // loop walks.
  for (auto& [h, o] : s.windows)
    if (o->owner == hwnd && !o->destroying) owned.push_back(HWND(h));
  for (HWND o : owned) DestroyWindow(o);
  if (!(w = W(hwnd))) return TRUE;
  // Remembered before hiding, which may already hand activation to another window.
  bool wasActive = s.active == hwnd;
  if (w->style & WS_VISIBLE) {
    SetWindowPos(hwnd, HWND(), 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!(w = W(hwnd))) return TRUE;
  }
  // A minimised window's title lies on the desktop and needs its own repaint.
  if (w->style & WS_MINIMIZE) InvalidateScreenArea(IconTitleArea(w));
  SendParentNotify(w, WM_DESTROY);
  // Another window is activated only if this one is still active after being hidden.
  if (wasActive && s.active == hwnd) ActivateNext(hwnd);
  if (!W(hwnd)) return TRUE;
  // Focus within the window goes away with it.
  if (s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus))) s.focus = HWND();
  if (s.capture && (s.capture == hwnd || IsChild(hwnd, s.capture))) s.capture = HWND();
  DestroyTree(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return W(hwnd) != nullptr; }

HWND GetParent(HWND hwnd) {
  Window* w = W(hwnd);
  if (!w) return HWND();
  if (w->style & WS_CHILD) return w->parent;
  // A top-level window answers with its owner, so one without an owner gives null and not the
  // desktop.
  return w->owner;
}

HWND SetParent(HWND child, HWND newParent) {
  Window* w = W(child);
  if (!w || !(w->style & WS_CHILD)) return HWND();
  Window* p = newParent ? W(newParent) : W(S().desktop);
  // A window must not go below itself or one of its descendants. That would close a ring in the
  // tree, and walks up the parents would not end.
  if (!p || p->handle == child || IsChild(child, p->handle)) return HWND();
  HWND old = w->parent;
  // The old place is noted before relinking, because screen coordinates depend on the parent. Both
  // places are repainted.
  RECT before = WindowRectScreen(w);
  Unlink(w);
  w->parent = p->handle;
  LinkFront(w, p->handle);
  InvalidateScreenArea(before);
  InvalidateScreenArea(WindowRectScreen(w));
  // A null result can mean failure or that the old parent was the desktop.
  return old == S().desktop ? HWND() : old;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Window* w = W(hwnd);
  // The climb ends at the first window without WS_CHILD, so owned popups do not count, nor does a
  // window count as its own child.
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == parent) return TRUE;
    w = W(w->parent);
  }
  return FALSE;
}

HWND GetDesktopWindow() { return S().desktop; }

HWND GetWindow(HWND hwnd, UINT cmd) {
  Window* w = W(hwnd);
  if (!w) return HWND();
  if (cmd == GW_CHILD) return w->children.empty() ? HWND() : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  // The remaining commands move among siblings. Those of a top-level window are the desktop's
  // other children.
  Window* p = W(w->parent);
  if (!p) return HWND();
  auto& c = p->children;
  auto it = std::find(c.begin(), c.end(), hwnd);
  if (it == c.end()) return HWND();
  switch (cmd) {
    case GW_HWNDFIRST: return c.front();
    case GW_HWNDLAST: return c.back();
    case GW_HWNDNEXT: return (it + 1 == c.end()) ? HWND() : *(it + 1);
    case GW_HWNDPREV: return it == c.begin() ? HWND() : *(it - 1);
  }
  return HWND();
}

HWND GetTopWindow(HWND hwnd) {
  // A null handle asks for the frontmost top-level window.
  Window* w = W(hwnd ? hwnd : S().desktop);
  return (w && !w->children.empty()) ? w->children.front() : HWND();
}

HWND FindWindow(LPCSTR className, LPCSTR windowName) {
  Window* d = W(S().desktop);
  if (!d) return HWND();
  // Goes front to back, so the topmost match wins. A null class or title matches anything, and
  // titles must agree in case while class names need not.
  for (HWND h : d->children) {
    Window* w = W(h);
    if (!w) continue;
    if (className && !IS_INTRESOURCE(className) && !SameName(w->cls->name, className)) continue;
    if (className && IS_INTRESOURCE(className) &&
        w->cls->atom != ATOM(reinterpret_cast<uintptr_t>(className)))
      continue;
    if (windowName && w->text != windowName) continue;
    return h;
  }
  // None here: the copy of the program that already runs may have one.
  const platform::RemoteWindowHooks* remote = platform::GetRemoteWindowHooks();
  // Asked only for a class given as text, not for an atom or a null class.
  if (remote && remote->find && className && !IS_INTRESOURCE(className))
    return remote->find(className, windowName);
  return HWND();
}

namespace {
bool EnumChildrenOf(HWND parent, WNDENUMPROC proc, LPARAM lp) {
  Window* p = W(parent);
  if (!p) return true;
  // The callback may create or destroy windows, so a copy is walked and windows that have gone are
  // skipped.
  std::vector<HWND> kids = p->children;
  for (HWND k : kids) {
    if (!W(k)) continue;
    // A false answer travels up through every level and stops the whole walk. Each window is
    // reported before its own children.
    if (!proc(k, lp)) return false;
    if (!EnumChildrenOf(k, proc, lp)) return false;
  }
  return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc || !W(parent)) return FALSE;
  return EnumChildrenOf(parent, proc, lParam) ? TRUE : FALSE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  Window* d = W(S().desktop);
  if (!proc || !d) return FALSE;
  // Works on a copy for the same reason as EnumChildrenOf, but does not descend into children.
  std::vector<HWND> tops = d->children;
  for (HWND h : tops)
    if (W(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

// Words, longs, properties, texts -------------------------------------------------------

WORD GetWindowWord(HWND hwnd, int index) {
  Window* w = W(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWW_ID: return w->id;
    case GWW_HINSTANCE: return WORD(w->instance);
    case GWW_HWNDPARENT: return WORD(GetParent(hwnd));
    default: return ReadWord(w->extra, index);
  }
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  Window* w = W(hwnd);
  if (!w) return 0;
  WORD old = GetWindowWord(hwnd, index);
  switch (index) {
    case GWW_ID: w->id = value; break;
    case GWW_HINSTANCE: w->instance = HINSTANCE(value); break;
    case GWW_HWNDPARENT:
      // A child moves in the tree and is repainted at its new place, while another window just
      // gets a new owner.
      if (w->style & WS_CHILD) SetParent(hwnd, HWND(value));
      else w->owner = HWND(value);
      break;
    default: WriteWord(w->extra, index, value);
  }
  return old;
}

LONG GetWindowLong(HWND hwnd, int index) {
  Window* w = W(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return LONG(w->style);
    case GWL_EXSTYLE: return LONG(w->exStyle);
    case GWL_WNDPROC: return 0;  // a pointer does not fit; GetWindowProc answers it
    default: return ReadLong(w->extra, index);
  }
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  Window* w = W(hwnd);
  if (!w) return 0;
  LONG old = GetWindowLong(hwnd, index);
  switch (index) {
    // Only the bits are stored. Nothing here recomputes the client area or repaints after a style
    // change.
    case GWL_STYLE: w->style = DWORD(value); break;
    case GWL_EXSTYLE: w->exStyle = DWORD(value); break;
    // The procedure pointer is changed through SetWindowProc instead.
    case GWL_WNDPROC: return 0;
    default: WriteLong(w->extra, index, value);
  }
  return old;
}

WNDPROC GetWindowProc(HWND hwnd) {
  Window* w = W(hwnd);
  return w ? w->proc : nullptr;
}

WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
  Window* w = W(hwnd);
  if (!w || !proc) return nullptr;
  WNDPROC old = w->proc;
  // Affects this window alone, as the class keeps its own procedure. The old one is returned so
  // that the new one can pass messages on to it.
  w->proc = proc;
  return old;
}

BOOL SetProp(HWND hwnd, LPCSTR name, WORD data) {
  Window* w = W(hwnd);
  if (!w || !name) return FALSE;
  // A number and its "#" text form give the same key, so property 5 and "#5" are one entry.
  std::string key = NameOf(name);
  for (auto& [k, v] : w->props)
    if (strcasecmp(k.c_str(), key.c_str()) == 0) {
      v = data;
      return TRUE;
    }
  w->props.emplace_back(key, data);
  return TRUE;
}

WORD GetProp(HWND hwnd, LPCSTR name) {
  Window* w = W(hwnd);
  if (!w || !name) return 0;
  std::string key = NameOf(name);
  for (auto& [k, v] : w->props)
    if (strcasecmp(k.c_str(), key.c_str()) == 0) return v;
  // A missing property and a stored zero look alike to the caller.
  return 0;
}

WORD RemoveProp(HWND hwnd, LPCSTR name) {
  Window* w = W(hwnd);
  if (!w || !name) return 0;
  std::string key = NameOf(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (strcasecmp(it->first.c_str(), key.c_str()) == 0) {
      WORD v = it->second;
      w->props.erase(it);
      // Returns straight after the erase, which makes the iterator unusable.
      return v;
    }
  return 0;
}

void SetWindowText(HWND hwnd, LPCSTR text) {
  // The text travels as a message, so the window procedure can intercept it. A null text is sent
  // as an empty string.
  if (W(hwnd)) Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

int GetWindowText(HWND hwnd, LPSTR buffer, int maxCount) {
  if (!W(hwnd) || !buffer || maxCount <= 0) return 0;
  // Leaves a valid empty string if the procedure does not answer WM_GETTEXT.
  buffer[0] = 0;
  return int(Send(hwnd, WM_GETTEXT, WPARAM(std::min(maxCount, 0xFFFF)),
                  reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  if (!W(hwnd)) return 0;
  return int(Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

namespace platform {

void SetWindowMenuHandle(HWND window, HMENU menu) {
  if (Window* w = W(window)) {
    // Measured before and after the change, because only a different bar height moves the client
    // area. An equal height needs just a new frame.
    int before = MenuBarHeight(w, w->rect.right - w->rect.left);
    w->menu = menu;
    int after = MenuBarHeight(w, w->rect.right - w->rect.left);
    // A bar that appears or goes changes the client area.
    if (before != after)
      SetWindowPos(window, HWND(), 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    else
      MarkFrameDirty(w);
  }
}

HMENU GetWindowMenuHandle(HWND window) {
  Window* w = W(window);
  // Children have an id instead of a menu, so they give null.
  return (w && !(w->style & WS_CHILD)) ? w->menu : HMENU();
}

void SetMenuBarHooks(const MenuBarHooks& hooks) { S().menuHooks = hooks; }
void SetScrollBarHooks(const ScrollBarHooks& hooks) { S().scrollHooks = hooks; }

void SetScrollBarShown(HWND window, bool vertical, bool shown) {
  Window* w = W(window);
  if (!w) return;
  bool& flag = vertical ? w->vScrollShown : w->hScrollShown;
  // An unchanged flag skips the frame calculation and its messages.
  if (flag == shown) return;
  flag = shown;
  SetWindowPos(window, HWND(), 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool IsScrollBarShown(HWND window, bool vertical) {
  Window* w = W(window);
  if (!w) return false;
  DWORD bit = vertical ? WS_VSCROLL : WS_HSCROLL;
  // Both the style bit and the flag are needed. SetScrollBarShown changes just the flag, so a
  // hidden bar keeps its style bit.
  return (w->style & bit) && (vertical ? w->vScrollShown : w->hScrollShown);
}

}  // namespace platform
