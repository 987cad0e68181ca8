// The message queue, dispatch, timers on the layer clock, and input from the display.
#include <algorithm>
#include <chrono>
#include <thread>

#include "user_internal.h"

namespace platform {

namespace {
DisplayBackend* gBackend = nullptr;
bool gVirtual = false;
DWORD gVirtualNow = 0;
const auto gStart = std::chrono::steady_clock::now();

DWORD RealNow() {
  auto d = std::chrono::steady_clock::now() - gStart;
  return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + 1000;
}
}  // namespace

void SetDisplayBackend(DisplayBackend* backend) { gBackend = backend; }
DisplayBackend* GetDisplayBackend() { return gBackend; }

DWORD ClockNow() { return gVirtual ? gVirtualNow : RealNow(); }

void UseVirtualClock() {
  if (!gVirtual) gVirtualNow = RealNow();
  gVirtual = true;
}

void AdvanceClock(DWORD ms) {
  if (gVirtual) gVirtualNow += ms;
}

std::optional<DWORD> NextTimerDue() {
  auto& s = user::S();
  std::optional<DWORD> due;
  for (auto& t : s.timers)
    if (!due || int32_t(t.due - *due) < 0) due = t.due;
  return due;
}

}  // namespace platform

namespace platform::user {

namespace {

bool InRange(UINT m, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (m >= lo && m <= hi); }

bool MatchesWindow(HWND filter, HWND h) {
  return !filter || h == filter || IsChild(filter, h);
}

bool Due(const Timer& t, DWORD now) { return int32_t(now - t.due) >= 0; }

void UpdateKeyStateFrom(const MSG& m) {
  auto& s = S();
  auto set = [&](int vk, bool down) {
    if (down) {
      if (!(s.keys[vk] & 0x80)) s.keys[vk] ^= 0x01;
      s.keys[vk] |= 0x80;
    } else {
      s.keys[vk] &= ~0x80;
    }
  };
  switch (m.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: set(m.wParam & 0xFF, true); break;
    case WM_KEYUP: case WM_SYSKEYUP: set(m.wParam & 0xFF, false); break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK:
      set(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: case WM_NCLBUTTONUP: set(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_NCRBUTTONDOWN: set(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: case WM_NCRBUTTONUP: set(VK_RBUTTON, false); break;
    default: break;
  }
}

// Set while the messages of other tasks are served; their own loops see every message.
bool gServingTasks = false;

// A message the caller may take: one of another task's windows is not the caller's.
bool ForCaller(HWND h) { return gServingTasks || !h || !OfOwnTask(h); }

bool TakeFrom(std::deque<MSG>& q, MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (it->hwnd && !W(it->hwnd)) continue;
    if (!ForCaller(it->hwnd)) continue;
    if (hwnd && !MatchesWindow(hwnd, it->hwnd)) continue;
    if (!InRange(it->message, lo, hi)) continue;
    *msg = *it;
    if (remove) q.erase(it);
    return true;
  }
  return false;
}

bool PeekInternal(MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove);

// Runs the other tasks until they have nothing left to do; a bound keeps a window that
// never validates from holding the program.
void ServeOwnTasks() {
  auto& s = S();
  if (gServingTasks) return;
  const Window* desktop = W(s.desktop);
  if (!desktop) return;
  std::vector<HWND> tasks;
  for (HWND h : desktop->children)
    if (const Window* w = W(h); w && w->ownTask) tasks.push_back(h);
  if (tasks.empty()) return;
  gServingTasks = true;
  for (int served = 0; served < 256; ++served) {
    MSG m{};
    bool found = false;
    for (HWND task : tasks)
      if (W(task) && PeekInternal(&m, task, 0, 0, true)) {
        found = true;
        break;
      }
    if (!found) break;
    s.lastMessageTime = m.time;
    s.lastMessagePos = m.pt;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  gServingTasks = false;
}

bool PeekInternal(MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
  auto& s = S();
  ServeOwnTasks();
  // Messages for windows that are gone are dropped on the way.
  auto purge = [](std::deque<MSG>& q) {
    q.erase(std::remove_if(q.begin(), q.end(), [](const MSG& m) { return m.hwnd && !W(m.hwnd); }),
            q.end());
  };
  purge(s.posted);
  purge(s.input);
  if (TakeFrom(s.posted, msg, hwnd, lo, hi, remove)) return true;
  if (s.quit && !gServingTasks && InRange(WM_QUIT, lo, hi)) {
    *msg = MSG{HWND(), WM_QUIT, WPARAM(s.quitCode), 0, ClockNow(), s.cursor};
    if (remove) s.quit = false;
    return true;
  }
  if (TakeFrom(s.input, msg, hwnd, lo, hi, remove)) {
    if (remove) UpdateKeyStateFrom(*msg);
    return true;
  }
  HWND paint;
  while (InRange(WM_PAINT, lo, hi) && FindPaintWindow(hwnd, paint)) {
    Window* pw = W(paint);
    if (pw && !pw->dirty && pw->ncDirty) {
      // Only the frame needs drawing: that is no paint message for the window.
      pw->ncDirty = false;
      SendMessage(paint, WM_NCPAINT, 0, 0);
      continue;
    }
    if (PaintsAsIcon(pw)) {
      SendMessage(paint, WM_PAINTICON, 0, 0);
      if ((pw = W(paint)) && pw->dirty) ValidateRect(paint, nullptr);
      continue;
    }
    *msg = MSG{paint, WM_PAINT, 0, 0, ClockNow(), s.cursor};
    return true;
  }
  if (InRange(WM_TIMER, lo, hi)) {
    DWORD now = ClockNow();
    Timer* best = nullptr;
    for (auto& t : s.timers) {
      if (!Due(t, now)) continue;
      if (!ForCaller(t.hwnd)) continue;
      if (hwnd && !(t.hwnd && MatchesWindow(hwnd, t.hwnd))) continue;
      if (!best || int32_t(t.due - best->due) < 0) best = &t;
    }
    if (best) {
      *msg = MSG{best->hwnd, WM_TIMER, WPARAM(best->id),
                 reinterpret_cast<LPARAM>(best->proc), now, s.cursor};
      if (remove) {
        // Missed ticks are not made up: one message, then the next interval.
        best->due += best->interval;
        if (Due(*best, now)) best->due = now + best->interval;
      }
      return true;
    }
  }
  return false;
}

void WaitForInput() {
  DisplayBackend* b = GetDisplayBackend();
  std::optional<DWORD> deadline = NextTimerDue();
  if (b) {
    b->WaitForEvents(deadline);
    return;
  }
  // Without a display only timers can wake us: sleep (or, on the virtual clock,
  // step) to the next one.
  if (!deadline) return;
  DWORD now = ClockNow();
  int32_t wait = int32_t(*deadline - now);
  if (wait <= 0) return;
  DWORD before = ClockNow();
  AdvanceClock(DWORD(wait));
  if (ClockNow() == before) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
}

}  // namespace

bool ServingOwnTasks() { return gServingTasks; }

bool OfOwnTask(HWND hwnd) {
  const Window* top = W(TopLevelOf(hwnd));
  return top && top->ownTask;
}

void RemoveMessagesFor(HWND hwnd) {
  auto& s = S();
  auto drop = [&](std::deque<MSG>& q) {
    q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
            q.end());
  };
  drop(s.posted);
  // The window's input goes with it, but the keys and buttons it carried still went down
  // or up: a key released after its window closed must not stay down.
  for (const MSG& m : s.input)
    if (m.hwnd == hwnd) UpdateKeyStateFrom(m);
  drop(s.input);
}

void KillTimersFor(HWND hwnd) {
  auto& t = S().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }),
          t.end());
}

bool AnyWorkPending() {
  auto& s = S();
  if (!s.posted.empty() || !s.input.empty() || s.quit) return true;
  if (AnyPaintPending()) return true;
  DWORD now = ClockNow();
  for (auto& t : s.timers)
    if (Due(t, now)) return true;
  return false;
}

void PostInput(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  auto& s = S();
  s.input.push_back(MSG{hwnd, message, wp, lp, ClockNow(), s.cursor});
}

}  // namespace platform::user

namespace platform {
bool HasPendingWork() { return user::AnyWorkPending(); }

void RunAsOwnTask(HWND topLevel) {
  user::Window* w = user::W(topLevel);
  if (w && user::IsTopLevel(w)) w->ownTask = true;
}
}  // namespace platform

using namespace platform::user;

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT flags) {
  if (!msg) return FALSE;
  if (!PeekInternal(msg, hwnd, lo, hi, (flags & PM_REMOVE) != 0)) return FALSE;
  auto& s = S();
  s.lastMessageTime = msg->time;
  s.lastMessagePos = msg->pt;
  return TRUE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi) {
  if (!msg) return FALSE;
  auto& s = S();
  for (;;) {
    if (PeekMessage(msg, hwnd, lo, hi, PM_REMOVE)) return msg->message != WM_QUIT;
    if (!platform::GetDisplayBackend() && !platform::NextTimerDue()) {
      // Nothing can ever arrive: end the loop as if asked to quit.
      *msg = MSG{HWND(), WM_QUIT, 0, 0, platform::ClockNow(), s.cursor};
      return FALSE;
    }
    WaitForInput();
  }
}

void WaitMessage() {
  if (AnyWorkPending()) return;
  WaitForInput();
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  auto& s = S();
  UINT vk = msg->wParam;
  if (msg->message == WM_KEYDOWN) {
    // Keys that type no text; text itself comes from the display as characters.
    bool ctrl = (s.keys[VK_CONTROL] & 0x80) != 0;
    int ch = -1;
    if (vk == VK_RETURN) ch = 13;
    else if (vk == VK_ESCAPE) ch = 27;
    else if (vk == VK_BACK) ch = 8;
    else if (vk == VK_TAB && !ctrl) ch = 9;
    else if (ctrl && vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 1;
    if (ch < 0) return FALSE;
    s.posted.push_front(MSG{msg->hwnd, WM_CHAR, WPARAM(ch), msg->lParam, msg->time, msg->pt});
    return TRUE;
  }
  if (msg->message == WM_SYSKEYDOWN && (s.keys[VK_MENU] & 0x80)) {
    int ch = -1;
    bool shift = (s.keys[VK_SHIFT] & 0x80) != 0;
    if (vk >= 'A' && vk <= 'Z') ch = shift ? vk : vk + 32;
    else if (vk >= '0' && vk <= '9') ch = vk;
    else if (vk == VK_SPACE) ch = ' ';
    if (ch < 0) return FALSE;
    s.posted.push_front(MSG{msg->hwnd, WM_SYSCHAR, WPARAM(ch), msg->lParam, msg->time, msg->pt});
    return TRUE;
  }
  return FALSE;
}

LONG DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, platform::ClockNow());
    return 0;
  }
  if (!W(msg->hwnd)) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = W(hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(hwnd, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& s = S();
  if (hwnd && !W(hwnd) && WORD(hwnd) != 0xFFFF) return FALSE;
  if (WORD(hwnd) == 0xFFFF) {
    // Broadcast to every top-level window.
    if (Window* d = W(s.desktop))
      for (HWND h : d->children)
        s.posted.push_back(MSG{h, message, wParam, lParam, platform::ClockNow(), s.cursor});
    return TRUE;
  }
  s.posted.push_back(MSG{hwnd, message, wParam, lParam, platform::ClockNow(), s.cursor});
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  S().quit = true;
  S().quitCode = exitCode;
}

BOOL InSendMessage() { return FALSE; }

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

DWORD GetMessagePos() {
  auto& p = S().lastMessagePos;
  return DWORD(MAKELONG(WORD(int16_t(p.x)), WORD(int16_t(p.y))));
}

LONG GetMessageTime() { return LONG(S().lastMessageTime); }
DWORD GetTickCount() { return platform::ClockNow(); }
DWORD GetCurrentTime() { return platform::ClockNow(); }

UINT SetTimer(HWND hwnd, UINT id, UINT elapse, TIMERPROC proc) {
  auto& s = S();
  if (hwnd && !W(hwnd)) return 0;
  if (elapse == 0) elapse = 1;
  if (!hwnd) {
    // A timer without a window gets an id of its own.
    id = s.nextTimerId++;
    if (s.nextTimerId == 0) s.nextTimerId = 1;
  }
  DWORD now = platform::ClockNow();
  for (auto& t : s.timers)
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = elapse;
      t.due = now + elapse;
      t.proc = proc;
      return hwnd ? (id ? id : 1) : id;
    }
  s.timers.push_back(Timer{hwnd, id, elapse, now + elapse, proc});
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  auto& t = S().timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  // A tick already generated but not yet retrieved is withdrawn too.
  auto& q = S().posted;
  q.erase(std::remove_if(q.begin(), q.end(),
                         [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id; }),
          q.end());
  return TRUE;
}

int GetKeyState(int vk) {
  BYTE k = S().keys[vk & 0xFF];
  return int16_t((k & 0x80 ? 0xFF80 : 0) | (k & 0x01));
}

int GetAsyncKeyState(int vk) {
  BYTE k = S().asyncKeys[vk & 0xFF];
  return int16_t(k & 0x80 ? 0x8000 : 0);
}

HWND SetCapture(HWND hwnd) {
  auto& s = S();
  HWND old = s.capture;
  if (W(hwnd)) s.capture = hwnd;
  return old;
}

void ReleaseCapture() { S().capture = HWND(); }
HWND GetCapture() { return S().capture; }

void GetCursorPos(POINT* pt) {
  if (pt) *pt = S().cursor;
}

void SetCursorPos(int x, int y) { S().cursor = POINT{x, y}; }

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (instance || !name || !IS_INTRESOURCE(name)) return HCURSOR();
  WORD id = WORD(reinterpret_cast<uintptr_t>(name));
  // The standard cursors have fixed handles: their ids folded into a small range.
  if (id >= 32512 && id <= 32516) return HCURSOR(WORD(0x7F00 + (id - 32512)));
  if (id >= 32640 && id <= 32645) return HCURSOR(WORD(0x7F10 + (id - 32640)));
  return HCURSOR();
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = S().currentCursor;
  S().currentCursor = cursor;
  return old;
}

int ShowCursor(BOOL show) {
  static int count = 0;
  count += show ? 1 : -1;
  return count;
}

namespace {
UINT gDoubleClickTime = 500;
}  // namespace

UINT GetDoubleClickTime() { return gDoubleClickTime; }
void SetDoubleClickTime(UINT ms) { gDoubleClickTime = ms ? ms : 500; }

void MessageBeep(UINT type) {
  if (auto* b = platform::GetDisplayBackend()) {
    b->Beep(type);
    b->Event("beep " + std::to_string(type));
  }
}

// Input from the display ------------------------------------------------------------------

namespace {

WORD MouseKeyFlags() {
  auto& s = S();
  WORD f = 0;
  if (s.asyncKeys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (s.asyncKeys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (s.asyncKeys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (s.asyncKeys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (s.asyncKeys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

void SetAsync(int vk, bool down) {
  auto& s = S();
  if (down) s.asyncKeys[vk] |= 0x80;
  else s.asyncKeys[vk] &= ~0x80;
}

LPARAM PackPoint(int x, int y) { return MAKELPARAM(WORD(int16_t(x)), WORD(int16_t(y))); }

// One mouse event: finds the window, asks the cursor, activates on a press and queues
// the client or non-client message.
void MouseEvent(UINT clientMsg, int button, POINT pt) {
  auto& s = S();
  s.cursor = pt;
  HWND target = s.capture;
  int hit = HTCLIENT;
  if (!target) {
    target = WindowFromPoint(pt);
    if (!target) return;
    if (target == s.desktop) {
      // The desktop's client area is the screen; a frame being dragged past every
      // window still hears of the mouse this way.
      PostInput(target, clientMsg, MouseKeyFlags(), PackPoint(pt.x, pt.y));
      return;
    }
    hit = int(int16_t(SendMessage(target, WM_NCHITTEST, 0, PackPoint(pt.x, pt.y))));
    if (!W(target)) return;
  }
  Window* w = W(target);
  bool press = clientMsg == WM_LBUTTONDOWN || clientMsg == WM_RBUTTONDOWN || clientMsg == WM_MBUTTONDOWN;
  if (!s.capture && W(TopLevelOf(target)) && (W(TopLevelOf(target))->style & WS_DISABLED)) {
    // A window disabled for a modal dialog: a press brings the dialog forward.
    if (press) {
      MessageBeep(0);
      if (HWND popup = EnabledPopupOf(TopLevelOf(target))) SetActiveWindow(popup);
    }
    return;
  }
  if (!s.capture) {
    SendMessage(target, WM_SETCURSOR, WPARAM(WORD(target)),
                MAKELPARAM(WORD(int16_t(hit)), WORD(clientMsg)));
    if (!(w = W(target))) return;
  }
  if (press && !s.capture) {
    HWND top = TopLevelOf(target);
    if (top != s.active) {
      LRESULT r = SendMessage(target, WM_MOUSEACTIVATE, WPARAM(WORD(top)),
                              MAKELPARAM(WORD(int16_t(hit)), WORD(clientMsg)));
      if (r != MA_NOACTIVATE && W(top)) SetActiveWindow(top);
      if (r == MA_ACTIVATEANDEAT) return;
      if (!(w = W(target))) return;
    }
  }
  UINT message = clientMsg;
  if (press) {
    bool sameSpot = std::abs(pt.x - s.lastClickPos.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                    std::abs(pt.y - s.lastClickPos.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    bool dbl = !s.lastClickWasDouble && s.lastClickWindow == target && s.lastClickButton == button &&
               DWORD(platform::ClockNow() - s.lastClickTime) <= GetDoubleClickTime() && sameSpot;
    bool classTakes = hit != HTCLIENT || (w->cls->style & CS_DBLCLKS);
    if (dbl && classTakes) message = clientMsg + 2;  // ..DOWN + 2 = ..DBLCLK
    s.lastClickWasDouble = dbl && classTakes;
    s.lastClickWindow = target;
    s.lastClickButton = button;
    s.lastClickTime = platform::ClockNow();
    s.lastClickPos = pt;
  }
  if (hit == HTCLIENT) {
    POINT c = pt;
    ScreenToClient(target, &c);
    PostInput(target, message, MouseKeyFlags(), PackPoint(c.x, c.y));
  } else {
    if (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP || message == WM_MBUTTONDBLCLK) return;
    PostInput(target, UINT(message - WM_MOUSEMOVE + WM_NCMOUSEMOVE), WPARAM(int16_t(hit)),
              PackPoint(pt.x, pt.y));
  }
}

LPARAM KeyData(UINT vk, bool down, bool wasDown) {
  auto& s = S();
  DWORD l = 1;
  l |= DWORD(vk & 0xFF) << 16;  // the scan code stands in for itself
  if (s.asyncKeys[VK_MENU] & 0x80) l |= 1u << 29;
  if (wasDown) l |= 1u << 30;
  if (!down) l |= 1u << 31;
  return LPARAM(l);
}

}  // namespace

namespace platform {

void InjectMouseMove(int x, int y) { MouseEvent(WM_MOUSEMOVE, -1, POINT{x, y}); }

void InjectMouseButton(int x, int y, int button, bool down) {
  static const UINT downMsg[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static const UINT upMsg[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  static const int vk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  if (button < 0 || button > 2) return;
  SetAsync(vk[button], down);
  MouseEvent(down ? downMsg[button] : upMsg[button], button, POINT{x, y});
}

void InjectMouseWheel(int x, int y, int delta) {
  auto& s = S();
  s.cursor = POINT{x, y};
  // The wheel turns what lies under the pointer, not the window with the focus; a window
  // disabled for a modal dialog does not turn.
  HWND target = s.capture ? s.capture : WindowFromPoint(POINT{x, y});
  if (!target || target == s.desktop || !W(target)) return;
  if (W(TopLevelOf(target)) && (W(TopLevelOf(target))->style & WS_DISABLED)) return;
  // Wheel messages carry the delta in the high word of wParam, which is 16-bit
  // here; the delta takes the whole word and the key flags are left out.
  PostInput(target, WM_MOUSEWHEEL, WPARAM(int16_t(delta)), PackPoint(x, y));
}

void InjectKey(UINT vk, bool down) {
  auto& s = S();
  vk &= 0xFF;
  bool wasDown = (s.asyncKeys[vk] & 0x80) != 0;
  // Left and right variants are not told apart: the generic key carries the state.
  SetAsync(vk, down);
  bool alt = (s.asyncKeys[VK_MENU] & 0x80) != 0;
  bool ctrl = (s.asyncKeys[VK_CONTROL] & 0x80) != 0;
  HWND target = s.focus;
  bool sys = (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU);
  if (!target) {
    // Without a focus the active window gets the keys as system keys.
    target = s.active;
    sys = true;
  }
  if (!target || InsideDisabled(target)) return;
  if (vk == VK_MENU && down && !wasDown) s.altAlone = true;
  else if (vk != VK_MENU && down) s.altAlone = false;
  UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  if (vk == VK_MENU && !down) message = WM_SYSKEYUP;
  LPARAM lp = KeyData(vk, down, wasDown);
  if (vk == VK_MENU && !down && s.altAlone) {
    // Alt pressed and released alone: bit 28 tells DefWindowProc to open the menu bar.
    lp |= LPARAM(1) << 28;
    s.altAlone = false;
  }
  PostInput(target, message, WPARAM(vk), lp);
}

void InjectChar(BYTE ch) {
  auto& s = S();
  // With Alt down the character comes as WM_SYSCHAR from TranslateMessage instead.
  if (s.asyncKeys[VK_MENU] & 0x80) return;
  if (ch == 0) return;
  HWND target = s.focus;
  if (!target) return;
  PostInput(target, WM_CHAR, WPARAM(ch), 1);
}

void RequestClose() {
  auto& s = S();
  HWND target = s.active;
  if (!target) {
    if (Window* d = W(s.desktop))
      for (HWND h : d->children)
        if (W(h) && (W(h)->style & WS_VISIBLE)) {
          target = h;
          break;
        }
  }
  if (target) PostMessage(target, WM_CLOSE, 0, 0);
}

}  // namespace platform
