// Timers on the virtual clock: counts over virtual time, callbacks, killing, coalescing.
#include "user_test_support.h"

namespace usertest {
namespace {

std::vector<std::pair<UINT, DWORD>> gCallbacks;
std::vector<HWND> gCallbackWindows;
void TimerCallback(HWND hwnd, UINT message, UINT id, DWORD time) {
  EXPECT_EQ(message, WM_TIMER);
  gCallbacks.emplace_back(id, time);
  gCallbackWindows.push_back(hwnd);
}

// Runs the message loop until virtual time `ms` from now has passed.
void RunFor(QuietDisplay& display, DWORD ms) {
  display.limit = platform::ClockNow() + ms;
  MSG msg;
  while (GetMessage(&msg, HWND(), 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

int TimerMessages(HWND hwnd, UINT id) {
  int n = 0;
  for (auto& l : Log()) n += l.hwnd == hwnd && l.message == WM_TIMER && l.wParam == id;
  return n;
}

TEST_F(WindowTest, OneSecondTimerFires61TimesIn61VirtualSeconds) {
  HWND top = TopLevel();
  EXPECT_EQ(SetTimer(top, 100, 1000, nullptr), 100);
  RunFor(display, 61000);
  EXPECT_EQ(TimerMessages(top, 100), 61);
  RunFor(display, 999);
  EXPECT_EQ(TimerMessages(top, 100), 61);
  RunFor(display, 1);
  EXPECT_EQ(TimerMessages(top, 100), 62);
}

TEST_F(WindowTest, CallbackTimersCallTheProcedureInsteadOfTheWindow) {
  HWND top = TopLevel();
  gCallbacks.clear();
  gCallbackWindows.clear();
  DWORD start = platform::ClockNow();
  SetTimer(top, 5, 250, TimerCallback);
  RunFor(display, 1000);
  ASSERT_EQ(gCallbacks.size(), 4u);
  EXPECT_EQ(gCallbacks[0].first, 5);
  EXPECT_EQ(gCallbacks[0].second, start + 250);
  EXPECT_EQ(gCallbacks[3].second, start + 1000);
  EXPECT_EQ(gCallbackWindows[0], top);
  EXPECT_EQ(TimerMessages(top, 5), 0);
  // A timer without a window gets its own id and reaches only its procedure.
  gCallbacks.clear();
  UINT id = SetTimer(HWND(), 0, 100, TimerCallback);
  EXPECT_NE(id, 0);
  RunFor(display, 300);
  EXPECT_EQ(gCallbacks.size(), 4u);  // one more of the first (at 1250), three of the new one
  int own = 0;
  for (auto& c : gCallbacks) own += c.first == id;
  EXPECT_EQ(own, 3);
  EXPECT_TRUE(KillTimer(HWND(), id));
  EXPECT_TRUE(KillTimer(top, 5));
}

TEST_F(WindowTest, KillTimerStopsTicksAndUnknownTimersFail) {
  HWND top = TopLevel();
  SetTimer(top, 1, 100, nullptr);
  SetTimer(top, 2, 100, nullptr);
  RunFor(display, 250);
  EXPECT_EQ(TimerMessages(top, 1), 2);
  EXPECT_TRUE(KillTimer(top, 1));
  EXPECT_FALSE(KillTimer(top, 1));
  EXPECT_FALSE(KillTimer(top, 3));
  RunFor(display, 500);
  EXPECT_EQ(TimerMessages(top, 1), 2);
  EXPECT_EQ(TimerMessages(top, 2), 7);
  // Setting an existing timer again restarts it with the new interval.
  SetTimer(top, 2, 1000, nullptr);
  RunFor(display, 999);
  EXPECT_EQ(TimerMessages(top, 2), 7);
  RunFor(display, 1);
  EXPECT_EQ(TimerMessages(top, 2), 8);
}

TEST_F(WindowTest, MissedTicksCoalesceAndTimersWaitForOtherMessages) {
  HWND top = TopLevel();
  SetTimer(top, 1, 100, nullptr);
  platform::AdvanceClock(1000);
  PostMessage(top, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);  // posted messages come before the tick
  ASSERT_TRUE(PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_FALSE(PeekMessage(&msg, HWND(), WM_TIMER, WM_TIMER, PM_REMOVE));  // ten missed ticks, one message
  platform::AdvanceClock(100);
  EXPECT_TRUE(platform::HasPendingWork());
  EXPECT_TRUE(PeekMessage(&msg, HWND(), WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessage(&msg, HWND(), WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&msg, HWND(), WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(WindowTest, QuitEndsTheLoopAfterPostedMessages) {
  HWND top = TopLevel();
  PostMessage(top, WM_USER, 1, 0);
  PostQuitMessage(3);
  PostMessage(top, WM_USER, 2, 0);
  MSG msg;
  std::vector<WPARAM> seen;
  while (GetMessage(&msg, HWND(), 0, 0)) seen.push_back(msg.wParam);
  EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2}));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3);
}

}  // namespace
}  // namespace usertest

namespace usertest {
namespace {

// Records what the window system asks of the display while it waits.
class RecordingDisplay : public QuietDisplay {
 public:
  std::vector<std::optional<DWORD>> deadlines;
  void WaitForEvents(std::optional<DWORD> deadline) override {
    deadlines.push_back(deadline);
    if (deadlines.size() == 1) platform::InjectChar('x');  // input arrives while waiting
    else QuietDisplay::WaitForEvents(deadline);
  }
};

TEST_F(WindowTest, WaitingHandsTheDisplayTheNextTimerDeadline) {
  RecordingDisplay rec;
  rec.limit = platform::ClockNow() + 10000;
  platform::SetDisplayBackend(&rec);
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  Pump();
  EXPECT_FALSE(platform::HasPendingWork());
  DWORD now = platform::ClockNow();
  SetTimer(top, 1, 700, nullptr);
  SetTimer(top, 2, 300, nullptr);
  EXPECT_EQ(platform::NextTimerDue(), std::optional<DWORD>(now + 300));
  WaitMessage();  // nothing to do: the display waits, and a character comes
  ASSERT_EQ(rec.deadlines.size(), 1u);
  EXPECT_EQ(rec.deadlines[0], std::optional<DWORD>(now + 300));
  EXPECT_TRUE(platform::HasPendingWork());
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, HWND(), 0, 0));
  EXPECT_EQ(msg.message, WM_CHAR);
  EXPECT_EQ(msg.hwnd, top);
  EXPECT_EQ(msg.wParam, 'x');
  WaitMessage();  // still nothing queued: the display moves the clock to the deadline
  EXPECT_EQ(platform::ClockNow(), now + 300);
  EXPECT_TRUE(platform::HasPendingWork());
  KillTimer(top, 1);
  KillTimer(top, 2);
  EXPECT_FALSE(platform::NextTimerDue().has_value());
  platform::SetDisplayBackend(&display);
}

}  // namespace
}  // namespace usertest
