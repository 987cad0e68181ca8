// A display that shows nothing, a message log and helpers shared by the window tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../../gdi/surface.h"
#include "../display_link.h"
#include "../menu_bar_hooks.h"
#include "windows.h"

namespace usertest {

// Runs no script: waiting for input just moves the virtual clock to the next timer,
// up to a limit; past it (or with no timer at all) the loop is told to quit.
class QuietDisplay : public platform::DisplayBackend {
 public:
  DWORD limit = 0;
  int waits = 0;
  std::vector<std::string> events;
  std::vector<UINT> beeps;
  void WaitForEvents(std::optional<DWORD> deadline) override {
    ++waits;
    if (deadline && int32_t(*deadline - limit) <= 0) {
      DWORD now = platform::ClockNow();
      if (int32_t(*deadline - now) > 0) platform::AdvanceClock(*deadline - now);
      return;
    }
    // Time passes up to the limit, then the loop ends.
    DWORD now = platform::ClockNow();
    if (int32_t(limit - now) > 0) platform::AdvanceClock(limit - now);
    PostQuitMessage(0);
  }
  void Present(const RECT&) override {}
  void Beep(UINT type) override { beeps.push_back(type); }
  void Event(const std::string& line) override { events.push_back(line); }
};

struct Logged {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Every message a logging window receives, in order; messages a test is not about
// (cursor, hit tests, min/max queries, non-client painting) can be left out with `Only`.
inline std::vector<Logged>& Log() {
  static std::vector<Logged> log;
  return log;
}

// Per-test behaviour of the logging windows: answer a message instead of DefWindowProc.
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>& Hook() {
  static std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> hook;
  return hook;
}

inline LRESULT LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Log().push_back(Logged{hwnd, message, wParam, lParam});
  LRESULT result = 0;
  if (Hook() && Hook()(hwnd, message, wParam, lParam, result)) return result;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

inline std::vector<UINT> Messages(HWND hwnd, const std::vector<UINT>& only = {}) {
  std::vector<UINT> out;
  for (auto& l : Log()) {
    if (hwnd && l.hwnd != hwnd) continue;
    if (!only.empty() && std::find(only.begin(), only.end(), l.message) == only.end()) continue;
    out.push_back(l.message);
  }
  return out;
}

// Messages of several windows, as "window:message" pairs in the order sent.
inline std::vector<std::pair<HWND, UINT>> Sequence(const std::vector<UINT>& only) {
  std::vector<std::pair<HWND, UINT>> out;
  for (auto& l : Log())
    if (std::find(only.begin(), only.end(), l.message) != only.end())
      out.emplace_back(l.hwnd, l.message);
  return out;
}

inline int Pump() {
  MSG msg;
  int n = 0;
  while (PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    ++n;
  }
  return n;
}

inline uint32_t Pixel(int x, int y) {
  auto& s = platform::Screen();
  return s.pixels[y * s.stride + x];
}

class WindowTest : public ::testing::Test {
 protected:
  QuietDisplay display;
  HINSTANCE instance{WORD(0x0100)};

  void SetUp() override {
    ASSERT_TRUE(platform::InitWindowSystem(640, 480));
    platform::UseVirtualClock();
    platform::SetDisplayBackend(&display);
    Log().clear();
    Hook() = nullptr;
    Register("LogWindow", 0, COLOR_WINDOW + 1);
    Register("LogDbl", CS_DBLCLKS, COLOR_WINDOW + 1);
    Pump();  // the fresh desktop paints itself
  }
  void TearDown() override {
    Hook() = nullptr;
    platform::ShutdownWindowSystem();
    platform::SetDisplayBackend(nullptr);
  }
  void Register(const char* name, UINT style, int brush, int wndExtra = 0) {
    WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = LoggingProc;
    wc.cbWndExtra = wndExtra;
    wc.hInstance = instance;
    wc.hbrBackground = HBRUSH(WORD(brush));
    wc.lpszClassName = name;
    ASSERT_NE(RegisterClass(&wc), 0) << name;
  }
  HWND TopLevel(DWORD style = WS_OVERLAPPEDWINDOW, int x = 10, int y = 10, int w = 300,
                int h = 200, const char* cls = "LogWindow") {
    return CreateWindow(cls, "Top", style, x, y, w, h, HWND(), HMENU(), instance, nullptr);
  }
  HWND Child(HWND parent, int id, int x, int y, int w, int h, DWORD extra = 0,
             const char* cls = "LogWindow") {
    return CreateWindow(cls, "", WS_CHILD | WS_VISIBLE | extra, x, y, w, h, parent,
                        HMENU(WORD(id)), instance, nullptr);
  }
};

}  // namespace usertest
