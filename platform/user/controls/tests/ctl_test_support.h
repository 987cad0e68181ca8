// A scripted display and helpers for the tests of controls, dialogs and menus.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "../../../gdi/surface.h"
#include "../../display_link.h"
#include "../controls.h"
#include "windows.h"

namespace ctltest {

// Waiting for input runs the next scripted step; with none left, time moves to the next
// timer, and without one the loop is told to quit so that a test never hangs.
class ScriptDisplay : public platform::DisplayBackend {
 public:
  std::deque<std::function<void()>> steps;
  std::vector<UINT> beeps;
  int idleWaits = 0;
  // Modal loops of dialogs and menus come here when their queue is empty, so one call runs one
  // step and returns to let the loop handle what the step injected.
  void WaitForEvents(std::optional<DWORD> deadline) override {
    if (!steps.empty()) {
      // The step is copied and taken off the queue before it runs, because it may push more steps
      // or open a dialog whose own loop waits here again.
      auto step = steps.front();
      steps.pop_front();
      step();
      return;
    }
    // The counter spans the life of the display: 9999 timer waits are served and the next one
    // quits, which ends a test stuck behind a repeating timer.
    if (deadline && ++idleWaits < 10000) {
      DWORD now = platform::ClockNow();
      // The signed difference keeps working when the tick count wraps: with now at 0xFFFFFFF0 and
      // a deadline of 0x10 it is 32. A deadline already reached moves nothing.
      if (int32_t(*deadline - now) > 0) platform::AdvanceClock(*deadline - now);
      return;
    }
    PostQuitMessage(0);
  }
  void Present(const RECT&) override {}
  void Beep(UINT type) override { beeps.push_back(type); }
  // A system clipboard, when a test gives the display one.
  bool hasClipboard = false;
  // Empty means a clipboard without text, while None is answered when there is no clipboard at
  // all. Only for Text is the caller's string written.
  Clipboard held = Clipboard::Empty;
  std::string clipboard;
  bool PutClipboardText(const std::string& text) override {
    if (!hasClipboard) return false;
    clipboard = text;
    held = Clipboard::Text;
    return true;
  }
  Clipboard GetClipboardText(std::string& text) override {
    if (!hasClipboard) return Clipboard::None;
    if (held == Clipboard::Text) text = clipboard;
    return held;
  }
};

// lParam is kept raw. Where it points to a structure, as for WM_DRAWITEM, the pointer may be stale
// once the message returns, so read such data in ParentHook.
struct Note {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// One list for the whole process, so each test has to start by clearing it, as SetUp does.
inline std::vector<Note>& Notes() {
  static std::vector<Note> notes;
  return notes;
}

// Per-test answers of the parent window.
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>& ParentHook() {
  static std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> hook;
  return hook;
}

inline bool Recorded(UINT m) {
  return m == WM_COMMAND || m == WM_DRAWITEM || m == WM_MEASUREITEM || m == WM_VKEYTOITEM ||
         m == WM_CHARTOITEM || m == WM_MENUSELECT || m == WM_INITMENU ||
         m == WM_INITMENUPOPUP || m == WM_SYSCOMMAND || m == WM_TIMER || m == WM_CHAR;
}

// The note is taken before the hook is asked, so a message that the hook swallows is still
// counted. A hook that returns true makes its LRESULT the answer.
inline LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Recorded(message)) Notes().push_back(Note{hwnd, message, wParam, lParam});
  LRESULT r = 0;
  if (ParentHook() && ParentHook()(hwnd, message, wParam, lParam, r)) return r;
  if (message == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 20;
    return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Notification codes of WM_COMMAND from control `id`, in order.
inline std::vector<WORD> Codes(int id) {
  std::vector<WORD> out;
  // These are 16-bit style parameters: the whole of wParam is the id and the high word of lParam
  // is the code.
  for (const Note& n : Notes())
    if (n.message == WM_COMMAND && n.wParam == WPARAM(id)) out.push_back(HIWORD(n.lParam));
  return out;
}

// Only messages that Recorded accepts can be counted; for others the result is 0 even if they
// arrived.
inline int Count(UINT message) {
  int n = 0;
  for (const Note& x : Notes())
    if (x.message == message) ++n;
  return n;
}

// Sets the three locale variables for the life of the value (null: unset), and puts the
// old values back.
class ScopedLocale {
 public:
  ScopedLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    const char* values[3] = {lcAll, lcMessages, lang};
    for (int i = 0; i < 3; ++i) {
      const char* old = std::getenv(kNames[i]);
      // An unset variable and an empty one are told apart here, so that the destructor can unset
      // the first and restore the second.
      had_[i] = old != nullptr;
      // The value is copied at once, since the pointer from getenv may not survive the setenv
      // below.
      if (old) old_[i] = old;
      if (values[i]) setenv(kNames[i], values[i], 1);
      else unsetenv(kNames[i]);
    }
  }
  ~ScopedLocale() {
    for (int i = 0; i < 3; ++i) {
      if (had_[i]) setenv(kNames[i], old_[i].c_str(), 1);
      else unsetenv(kNames[i]);
    }
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  bool had_[3] = {};
  std::string old_[3];
};

// Returns the number of messages dispatched. WM_QUIT ends the loop uncounted and is not posted
// again; the limit stops a window that keeps producing messages.
inline int Pump() {
  MSG msg;
  int n = 0;
  while (PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE) && n < 100000) {
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    ++n;
  }
  return n;
}

inline void Key(UINT vk) {
  platform::InjectKey(vk, true);
  platform::InjectKey(vk, false);
}
// The modifier goes down first and comes up last, so it counts as held for both halves of the key.
inline void KeyWith(UINT modifier, UINT vk) {
  platform::InjectKey(modifier, true);
  Key(vk);
  platform::InjectKey(modifier, false);
}
inline void Type(const std::string& text) {
  for (char c : text) {
    // Through BYTE a character such as 0xFC arrives as 252 instead of being sign-extended to a
    // negative number.
    BYTE b = static_cast<BYTE>(c);
    platform::InjectChar(b);
  }
}
inline void Click(POINT screen) {
  platform::InjectMouseButton(screen.x, screen.y, 0, true);
  platform::InjectMouseButton(screen.x, screen.y, 0, false);
}

// Click wants screen coordinates; this turns a point inside a control's client area into them.
inline POINT ScreenOf(HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  return p;
}

inline std::string TextOf(HWND w) {
  char buf[5000];
  int n = GetWindowText(w, buf, sizeof buf);
  return std::string(buf, size_t(n < 0 ? 0 : n));
}

class ControlTest : public ::testing::Test {
 protected:
  ScriptDisplay display;
  HINSTANCE instance{WORD(0x0100)};
  HWND parent{};

  void SetUp() override {
    // This has to come first: it drops the windows and classes of the previous test, and with them
    // anything registered earlier.
    ASSERT_TRUE(platform::InitWindowSystem(800, 600));
    platform::UseVirtualClock();
    platform::SetDisplayBackend(&display);
    platform::RegisterStandardControls();
    Notes().clear();
    ParentHook() = nullptr;
    WNDCLASS wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = instance;
    // A class background may be a colour index plus one, which keeps index 0 apart from a null
    // brush.
    wc.hbrBackground = HBRUSH(WORD(COLOR_WINDOW + 1));
    wc.lpszClassName = "CtlParent";
    wc.style = CS_DBLCLKS;
    ASSERT_NE(RegisterClass(&wc), 0);
    parent = CreateWindow("CtlParent", "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 600, 450,
                          HWND(), HMENU(), instance, nullptr);
    ASSERT_TRUE(parent);
    // Messages from creating the parent are worked off and their notes dropped, so a test sees
    // just what it causes itself.
    Pump();
    Notes().clear();
  }
  void TearDown() override {
    // The hook goes before the windows do, because destroying them sends messages to ParentProc
    // and the hook may refer to locals of a finished test.
    ParentHook() = nullptr;
    platform::ShutdownWindowSystem();
    // The display is a member of the fixture, so it is detached before the fixture dies, but only
    // after the shutdown that may still use it.
    platform::SetDisplayBackend(nullptr);
  }
  // For a child window the menu argument carries the control id. Notes that creation causes stay
  // in the list.
  HWND Make(const char* cls, const char* text, DWORD style, int id, int x, int y, int w, int h) {
    HWND c = CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                          HMENU(WORD(id)), instance, nullptr);
    Pump();
    return c;
  }
};

}  // namespace ctltest
