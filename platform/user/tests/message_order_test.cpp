// Order of the messages a window receives at creation, showing, sizing, activation,
// focus changes and destruction; SendMessage nesting.
#include "user_test_support.h"

namespace usertest {
namespace {

using Seq = std::vector<std::pair<HWND, UINT>>;

// Creation and showing are checked apart. The unfiltered list after TopLevel() fails on an extra
// message too, so a WM_SIZE or WM_MOVE sent while the window is still hidden would break it.
TEST_F(WindowTest, HiddenTopLevelCreationSendsNoSizeUntilShown) {
  HWND top = TopLevel();
  ASSERT_TRUE(top);
  EXPECT_EQ(Messages(top), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}));
  EXPECT_FALSE(IsWindowVisible(top));
  Log().clear();
  ShowWindow(top, SW_SHOWNORMAL);
  // With a list of messages, Messages() returns just those kinds in logged order, so painting or
  // other traffic during ShowWindow does not disturb the comparison. Activation and focus arrive
  // between WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED, with size and move last.
  EXPECT_EQ(Messages(top, {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_NCACTIVATE, WM_ACTIVATE,
                           WM_SETFOCUS, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}),
            (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_NCACTIVATE, WM_ACTIVATE,
                               WM_SETFOCUS, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
  EXPECT_TRUE(IsWindowVisible(top));
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), top);
  // The size message carries the client size: frame 4 on each side, caption 20 less
  // its bottom line shared with the client edge.
  for (auto& l : Log())
    if (l.message == WM_SIZE) {
      EXPECT_EQ(l.wParam, SIZE_RESTORED);
      // The window is 300 by 200, so the low word holds a client width of 292 and the high word a
      // height of 173.
      EXPECT_EQ(LOWORD(l.lParam), 300 - 8);
      EXPECT_EQ(HIWORD(l.lParam), 200 - 8 - 19);
    }
}

TEST_F(WindowTest, VisibleChildGetsSizeAndMoveDuringCreation) {
  HWND top = TopLevel();
  Log().clear();
  CREATESTRUCT seen{};
  int param = 42;
  // Returning false lets the message go on to its normal handling. The structure is copied because
  // the pointer in lParam is good only while WM_CREATE is being handled.
  Hook() = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT&) {
    if (m == WM_CREATE) seen = *reinterpret_cast<CREATESTRUCT*>(lp);
    return false;
  };
  HWND child = CreateWindow("LogWindow", "kid", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 6, 50, 40,
                            top, HMENU(WORD(77)), instance, &param);
  ASSERT_TRUE(child);
  // No filter here: the child must get exactly these eight messages. Unlike the hidden top-level
  // window, it gets WM_SIZE and WM_MOVE before WM_SHOWWINDOW, and no WM_GETMINMAXINFO.
  EXPECT_EQ(Messages(child), (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE,
                                                WM_MOVE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING,
                                                WM_WINDOWPOSCHANGED}));
  EXPECT_EQ(seen.lpCreateParams, &param);
  EXPECT_EQ(seen.x, 5);
  EXPECT_EQ(seen.cy, 40);
  EXPECT_EQ(WORD(seen.hwndParent), WORD(top));
  EXPECT_STREQ(seen.lpszName, "kid");
  for (auto& l : Log()) {
    if (l.hwnd == child && l.message == WM_SIZE) {
      // The one-pixel border takes two pixels from each dimension: 50 by 40 becomes 48 by 38.
      EXPECT_EQ(l.lParam, MAKELPARAM(48, 38));
    } else if (l.hwnd == child && l.message == WM_MOVE) {
      // WM_MOVE gives the client origin in the parent's client area, so the border shifts 5, 6 to
      // 6, 7.
      EXPECT_EQ(l.lParam, MAKELPARAM(6, 7));
    }
  }
  // The parent hears of its new child.
  bool notified = false;
  for (auto& l : Log())
    if (l.hwnd == top && l.message == WM_PARENTNOTIFY && l.wParam == WM_CREATE &&
        LOWORD(l.lParam) == WORD(child) && HIWORD(l.lParam) == 77)
      notified = true;
  EXPECT_TRUE(notified);
  EXPECT_EQ(GetWindowWord(child, GWW_ID), 77);
  EXPECT_EQ(GetParent(child), top);
  // The creation event must be the last one the display recorded. The handle is written as four
  // upper-case hex digits.
  EXPECT_EQ(display.events.back(), "window created 0x" + [&] {
    char b[8];
    snprintf(b, sizeof b, "%04X", WORD(child));
    return std::string(b);
  }() + " LogWindow");
}

TEST_F(WindowTest, CreateAnsweringMinusOneRefusesTheWindow) {
  HWND refused;
  // The handle is saved from inside WM_CREATE because CreateWindow returns null to the caller.
  // Returning true makes r the answer, so the -1 reaches the creation code.
  Hook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m == WM_CREATE) {
      refused = h;
      r = -1;
      return true;
    }
    return false;
  };
  HWND top = TopLevel();
  EXPECT_FALSE(top);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(IsWindow(refused));
  auto tail = Messages(refused);
  // A refused window is still taken down with both destroy messages, so a procedure can free what
  // it set up in WM_NCCREATE or WM_CREATE.
  EXPECT_EQ(std::vector<UINT>(tail.end() - 2, tail.end()), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_TRUE(platform::DescribeWindows().empty());
}

TEST_F(WindowTest, UnknownClassOrMissingParentFails) {
  EXPECT_FALSE(CreateWindow("NoSuchClass", "", WS_OVERLAPPED, 0, 0, 10, 10, HWND(), HMENU(), instance, nullptr));
  EXPECT_FALSE(CreateWindow("LogWindow", "", WS_CHILD, 0, 0, 10, 10, HWND(), HMENU(), instance, nullptr));
  // A child needs a parent that exists: a null handle and one that names no window are both
  // refused.
  EXPECT_FALSE(CreateWindow("LogWindow", "", WS_CHILD, 0, 0, 10, 10, HWND(WORD(0x7777)), HMENU(),
                            instance, nullptr));
}

TEST_F(WindowTest, MovingAndSizingReportTheNewGeometry) {
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND child = Child(top, 1, 0, 0, 20, 20);
  Log().clear();
  MoveWindow(child, 10, 12, 100, 50, TRUE);
  EXPECT_EQ(Messages(child, {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
  RECT r;
  GetWindowRect(child, &r);
  RECT tr;
  GetWindowRect(top, &tr);
  // The child's position counts from the parent's client origin, which lies 4 pixels in and 23
  // down (frame 4 plus 19 of caption). At 10, 12 the child therefore starts 14 right of and 35
  // below the parent's corner.
  EXPECT_EQ(r.left, tr.left + 4 + 10);
  EXPECT_EQ(r.top, tr.top + 23 + 12);
  EXPECT_EQ(r.right - r.left, 100);
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 50);
  // Only a move: no size message.
  Log().clear();
  // SWP_NOSIZE makes the two zero sizes ignored, so the child stays 100 by 50.
  SetWindowPos(child, HWND(), 1, 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(Messages(child, {WM_SIZE, WM_MOVE}), (std::vector<UINT>{WM_MOVE}));
  // Only a size: no move message.
  Log().clear();
  SetWindowPos(child, HWND(), 0, 0, 30, 30, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(Messages(child, {WM_SIZE, WM_MOVE}), (std::vector<UINT>{WM_SIZE}));
  POINT p{0, 0};
  ClientToScreen(child, &p);
  GetWindowRect(child, &r);
  // The child has no frame, so its client origin and its window corner are the same screen point.
  EXPECT_EQ(p.x, r.left);
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
}

TEST_F(WindowTest, ActivationMovesBetweenTopLevelWindows) {
  HWND a = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150);
  // Created without WS_VISIBLE, so b does not take the activation from a until it is shown.
  HWND b = TopLevel(WS_OVERLAPPEDWINDOW, 50, 50, 200, 150);
  ASSERT_EQ(GetActiveWindow(), a);
  Log().clear();
  ShowWindow(b, SW_SHOW);
  Seq seq = Sequence({WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
  // The old window is deactivated before the new one is activated, and the focus changes hands
  // after both.
  EXPECT_EQ(seq, (Seq{{a, WM_NCACTIVATE}, {a, WM_ACTIVATE}, {b, WM_NCACTIVATE}, {b, WM_ACTIVATE},
                      {a, WM_KILLFOCUS}, {b, WM_SETFOCUS}}));
  for (auto& l : Log()) {
    if (l.message != WM_ACTIVATE) continue;
    if (l.hwnd == a) {
      EXPECT_EQ(l.wParam, WA_INACTIVE);
      // The low word of lParam names the other window of the pair: the one gaining activation for
      // a, the one losing it for b.
      EXPECT_EQ(LOWORD(l.lParam), WORD(b));
    } else {
      EXPECT_EQ(l.wParam, WA_ACTIVE);
      EXPECT_EQ(LOWORD(l.lParam), WORD(a));
    }
  }
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetTopWindow(HWND()), b);
  // Clicking into the window behind activates it and brings it forward.
  platform::InjectMouseButton(20, 100, 0, true);
  // x = 20 lies within a, which spans 0 to 200, but left of b, which starts at 50.
  platform::InjectMouseButton(20, 100, 0, false);
  Pump();
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetTopWindow(HWND()), a);
  BringWindowToTop(b);
  EXPECT_EQ(GetTopWindow(HWND()), b);
}

TEST_F(WindowTest, FocusMovesWithKillAndSetFocus) {
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND one = Child(top, 1, 0, 0, 20, 20);
  HWND two = Child(top, 2, 30, 0, 20, 20);
  SetFocus(one);
  Log().clear();
  EXPECT_EQ(SetFocus(two), one);
  // The log is not filtered, so a focus change may send these two messages and nothing else.
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].hwnd, one);
  EXPECT_EQ(Log()[0].message, WM_KILLFOCUS);
  EXPECT_EQ(Log()[0].wParam, WORD(two));
  EXPECT_EQ(Log()[1].hwnd, two);
  EXPECT_EQ(Log()[1].message, WM_SETFOCUS);
  EXPECT_EQ(Log()[1].wParam, WORD(one));
  EXPECT_EQ(GetFocus(), two);
  // Disabling the focus window takes the focus away.
  EnableWindow(two, FALSE);
  EXPECT_FALSE(GetFocus());
}

TEST_F(WindowTest, ActivatingTheMainWindowGivesItsChildTheFocus) {
  // As a main window does: on activation the focus goes to its list.
  HWND top = TopLevel();
  HWND list = Child(top, 5013, 0, 0, 50, 50);
  Hook() = [&](HWND h, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) {
    // A nonzero high word means the window is minimised, when the list should not get the focus.
    // Returning true keeps DefWindowProc from handling the activation and giving the focus to the
    // main window itself.
    if (h == top && m == WM_ACTIVATE && wp != WA_INACTIVE && !HIWORD(lp)) {
      SetFocus(list);
      r = 0;
      return true;
    }
    return false;
  };
  ShowWindow(top, SW_SHOWNORMAL);
  EXPECT_EQ(GetFocus(), list);
}

TEST_F(WindowTest, DestructionGoesParentFirstAndCleansUp) {
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND child = Child(top, 1, 0, 0, 50, 50);
  HWND grandchild = Child(child, 2, 0, 0, 10, 10);
  // Focus, capture, a timer and a posted message are all tied to descendants, so destroying top
  // has to clear each of them.
  SetFocus(grandchild);
  SetCapture(child);
  SetTimer(child, 9, 100, nullptr);
  PostMessage(child, WM_USER, 0, 0);
  Log().clear();
  EXPECT_TRUE(DestroyWindow(top));
  Seq seq = Sequence({WM_DESTROY, WM_NCDESTROY});
  // WM_DESTROY runs down the tree while the children still exist; WM_NCDESTROY comes back up, so a
  // parent goes after its descendants.
  EXPECT_EQ(seq, (Seq{{top, WM_DESTROY}, {child, WM_DESTROY}, {grandchild, WM_DESTROY},
                      {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(grandchild));
  EXPECT_FALSE(GetFocus());
  EXPECT_FALSE(GetCapture());
  EXPECT_FALSE(GetActiveWindow());
  EXPECT_FALSE(platform::NextTimerDue().has_value());
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, HWND(), WM_USER, WM_USER, PM_REMOVE));  // went with its window
  EXPECT_FALSE(DestroyWindow(top));
  int destroyed = 0;
  // rfind with position 0 tests for the prefix, which adds one for each window reported destroyed.
  for (auto& e : display.events) destroyed += e.rfind("window destroyed ", 0) == 0;
  EXPECT_EQ(destroyed, 3);
}

TEST_F(WindowTest, CloseDestroysByDefaultAndActivatesTheNextWindow) {
  HWND a = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
  HWND b = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 100, 100);
  ASSERT_EQ(GetActiveWindow(), b);
  // The close request takes effect when pumped and reaches the active window, b. The WM_CLOSE sent
  // to a below needs no pump.
  platform::RequestClose();
  Pump();
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(GetActiveWindow(), a);
  SendMessage(a, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(a));
}

// Each call is logged on entry, so the log shows the nesting order. For WM_USER sent to a with b
// in lParam, b calls back into a, which answers 7; b returns 70 and a returns 71.
LRESULT NestingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Log().push_back(Logged{hwnd, message, wParam, lParam});
  if (message == WM_USER) {
    // Asks the other window, which asks back before answering.
    LRESULT r = SendMessage(HWND(WORD(lParam)), WM_USER + 1, WORD(hwnd), 0);
    return r + 1;
  }
  if (message == WM_USER + 1) return SendMessage(HWND(wParam), WM_USER + 2, 0, 0) * 10;
  if (message == WM_USER + 2) return 7;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, SendMessageNestsAndAnswersInOrder) {
  WNDCLASS wc{};
  wc.lpfnWndProc = NestingProc;
  wc.hInstance = instance;
  wc.lpszClassName = "Nesting";
  ASSERT_TRUE(RegisterClass(&wc));
  HWND a = TopLevel(WS_OVERLAPPED, 0, 0, 50, 50, "Nesting");
  HWND b = TopLevel(WS_OVERLAPPED, 0, 0, 50, 50, "Nesting");
  Log().clear();
  EXPECT_EQ(SendMessage(a, WM_USER, 0, LPARAM(WORD(b))), 71);
  Seq seq = Sequence({WM_USER, WM_USER + 1, WM_USER + 2});
  // The third entry reaches a while its WM_USER call is still waiting for b, so the procedure has
  // to be re-entrant.
  EXPECT_EQ(seq, (Seq{{a, WM_USER}, {b, WM_USER + 1}, {a, WM_USER + 2}}));
  EXPECT_EQ(SendMessage(HWND(WORD(0x7777)), WM_USER, 0, 0), 0);
}

TEST_F(WindowTest, MinimiseMaximiseAndRestore) {
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 300, 200);
  RECT normal;
  GetWindowRect(top, &normal);
  Log().clear();
  ShowWindow(top, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(top));
  RECT r;
  GetWindowRect(top, &r);
  // A maximised window hangs its 4-pixel frame over the screen edges: -4 to 644 is 648 wide,
  // leaving a client width of 640.
  EXPECT_EQ(r.left, -4);
  EXPECT_EQ(r.right, 644);
  GetClientRect(top, &r);
  EXPECT_EQ(r.right, 640);
  bool maxSize = false;
  for (auto& l : Log()) maxSize |= l.message == WM_SIZE && l.wParam == SIZE_MAXIMIZED;
  EXPECT_TRUE(maxSize);
  ShowWindow(top, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(top));
  // IsZoomed is false while minimised, yet the maximised state is remembered: the first SW_RESTORE
  // brings it back, and the second returns to the rectangle saved at the start.
  EXPECT_FALSE(IsZoomed(top));
  GetWindowRect(top, &r);
  EXPECT_EQ(r.right - r.left, 32);
  EXPECT_GT(r.top, 400);  // on the desktop's bottom row
  EXPECT_LT(r.left, 72);
  ShowWindow(top, SW_RESTORE);  // back to maximised, as it was before
  EXPECT_TRUE(IsZoomed(top));
  ShowWindow(top, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(top));
  GetWindowRect(top, &r);
  EXPECT_TRUE(EqualRect(&r, &normal));
  // ShowWindow returns whether the window was visible before the call, so hiding it a second time
  // gives FALSE.
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(top));
  EXPECT_FALSE(ShowWindow(top, SW_HIDE));
}

TEST_F(WindowTest, DefaultPlacementCascadesAndTakesMostOfTheScreen) {
  HWND a = CreateWindow("LogWindow", "a", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, HWND(), HMENU(), instance, nullptr);
  HWND b = CreateWindow("LogWindow", "b", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, HWND(), HMENU(), instance, nullptr);
  RECT ra, rb;
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  EXPECT_EQ(ra.right - ra.left, 480);
  EXPECT_EQ(ra.bottom - ra.top, 360);
  // Only the direction of the cascade is checked, right and down, not the size of the step.
  EXPECT_GT(rb.left, ra.left);
  EXPECT_GT(rb.top, ra.top);
}

}  // namespace
}  // namespace usertest
