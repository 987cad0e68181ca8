// Mouse and keyboard input: targets, packed coordinates, capture, double-clicks, keys,
// characters and moving a window by its caption.
#include "user_test_support.h"

namespace usertest {
namespace {

// Injects mouse and key events, lets the message loop deliver them, and compares what the windows
// logged with what was expected. The fixture gives each test a captioned top-level window with two
// children side by side, and an empty log. Injected input reaches the log when messages are
// pumped, so a test injects first, then pumps, then reads. Tests that look at one phase clear the
// log before it.
class InputTest : public WindowTest {
 protected:
  HWND top, left, right;
  void SetUp() override {
    WindowTest::SetUp();
    top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
    left = Child(top, 1, 0, 0, 100, 100);
    // With the client area starting at (4, 23), this child covers screen x from 154 to 253. Its
    // class, unlike that of `left`, is the one expected to receive double-clicks.
    right = Child(top, 2, 150, 0, 100, 100, 0, "LogDbl");
    // Delivers what creating the windows queued, so that clearing the log afterwards leaves the
    // tests just their own messages.
    Pump();
    Log().clear();
  }
  // Copies the matching entries in log order with their parameters, so the result survives a later
  // clearing of the log.
  std::vector<Logged> Of(HWND h, std::vector<UINT> only) {
    std::vector<Logged> out;
    for (auto& l : Log())
      if (l.hwnd == h && std::find(only.begin(), only.end(), l.message) != only.end())
        out.push_back(l);
    return out;
  }
  void Click(int x, int y) {
    platform::InjectMouseButton(x, y, 0, true);
    platform::InjectMouseButton(x, y, 0, false);
  }
};

const std::vector<UINT> kButtons{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MOUSEMOVE,
                                 WM_RBUTTONDOWN, WM_RBUTTONUP};

TEST_F(InputTest, MouseMessagesCarryClientCoordinates) {
  // Client area of `top` starts at (4, 23); `left` fills its first 100 x 100 pixels.
  platform::InjectMouseMove(4 + 30, 23 + 40);
  // Button 1 is the right button; Click uses 0, the left one.
  platform::InjectMouseButton(4 + 30, 23 + 40, 1, true);
  platform::InjectMouseButton(4 + 30, 23 + 40, 1, false);
  Pump();
  auto got = Of(left, kButtons);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(got[0].lParam, MAKELPARAM(30, 40));
  EXPECT_EQ(got[1].message, WM_RBUTTONDOWN);
  EXPECT_EQ(got[1].wParam & MK_RBUTTON, MK_RBUTTON);
  EXPECT_EQ(got[2].message, WM_RBUTTONUP);
  // The cursor question came first, with the hit code and the mouse message.
  bool asked = false;
  for (auto& l : Log())
    if (l.hwnd == left && l.message == WM_SETCURSOR && LOWORD(l.lParam) == HTCLIENT &&
        HIWORD(l.lParam) == WM_MOUSEMOVE)
      asked = true;
  EXPECT_TRUE(asked);
  DWORD pos = GetMessagePos();
  // The message position is in screen coordinates, 4 + 30, where lParam held the client value 30.
  EXPECT_EQ(LOWORD(pos), 34);
}

TEST_F(InputTest, CaptureKeepsTheMouseWithOneWindow) {
  SetCapture(left);
  EXPECT_EQ(GetCapture(), left);
  platform::InjectMouseMove(4 + 160, 23 + 10);  // over `right`
  platform::InjectMouseMove(600, 400);          // outside every window
  Pump();
  auto got = Of(left, {WM_MOUSEMOVE});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].lParam, MAKELPARAM(160, 10));
  // 600 less the client origin 4; captured coordinates aren't clipped to the window.
  EXPECT_EQ(GET_X_LPARAM(got[1].lParam), 596);
  EXPECT_TRUE(Of(right, {WM_MOUSEMOVE}).empty());
  ReleaseCapture();
  EXPECT_FALSE(GetCapture());
  platform::InjectMouseMove(4 + 160, 23 + 10);
  Pump();
  EXPECT_EQ(Of(right, {WM_MOUSEMOVE}).size(), 1u);
  // Negative client coordinates survive the packing.
  SetCapture(right);
  platform::InjectMouseMove(10, 30);
  Pump();
  auto r = Of(right, {WM_MOUSEMOVE});
  // The client area of `right` starts at screen x 154, so the result is -144. GET_X_LPARAM keeps
  // the sign; LOWORD would give 65392.
  EXPECT_EQ(GET_X_LPARAM(r.back().lParam), 10 - 154);
}

TEST_F(InputTest, DoubleClicksOnlyForClassesThatAskForThem) {
  Click(4 + 10, 23 + 10);
  Click(4 + 10, 23 + 10);
  // This press comes right after two on `left`, but in another window and place, so it has to
  // count as a first click.
  Click(4 + 160, 23 + 10);
  Click(4 + 160, 23 + 10);
  Pump();
  auto plain = Of(left, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK});
  auto dbl = Of(right, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK});
  ASSERT_EQ(plain.size(), 4u);
  ASSERT_EQ(dbl.size(), 4u);
  EXPECT_EQ(plain[2].message, WM_LBUTTONDOWN);
  EXPECT_EQ(dbl[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(dbl[2].message, WM_LBUTTONDBLCLK);
  // A third click starts over; a slow second click is no double-click.
  Log().clear();
  Click(4 + 160, 23 + 10);
  // Without the wait this second click would pair with the one before it and arrive as a
  // double-click.
  platform::AdvanceClock(600);
  Click(4 + 160, 23 + 10);
  Pump();
  for (auto& l : Of(right, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK})) EXPECT_EQ(l.message, WM_LBUTTONDOWN);
}

TEST_F(InputTest, DisabledWindowsGetNoMouseInput) {
  EnableWindow(left, FALSE);
  Click(4 + 10, 23 + 10);
  Pump();
  EXPECT_TRUE(Of(left, kButtons).empty());
  // A disabled child is passed over in finding the target, so the click lands on the window
  // beneath it.
  EXPECT_EQ(Of(top, {WM_LBUTTONDOWN}).size(), 1u);  // the parent has the point
  EXPECT_TRUE(EnableWindow(left, TRUE));            // answers: it was disabled
  EXPECT_FALSE(EnableWindow(left, TRUE));
  // Two messages for three calls: the last call changed nothing and so sent none.
  EXPECT_EQ(Messages(left, {WM_ENABLE}), (std::vector<UINT>{WM_ENABLE, WM_ENABLE}));
}

TEST_F(InputTest, KeysGoToTheFocusAndTranslateIntoCharacters) {
  SetFocus(left);
  Log().clear();
  platform::InjectKey(VK_SHIFT, true);
  platform::InjectKey('A', true);
  platform::InjectChar('A');
  platform::InjectKey('A', false);
  platform::InjectKey(VK_SHIFT, false);
  platform::InjectKey(VK_RETURN, true);
  platform::InjectKey(VK_RETURN, false);
  MSG msg;
  std::vector<std::pair<UINT, WPARAM>> seen;
  bool shiftSeenDown = false;
  // The loop is written out instead of using Pump so that the key state can be read between
  // messages. Shift's release is already queued when 'A' is read, yet Shift must still count as
  // down: the state follows the messages retrieved, not the keys injected.
  while (PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
    if (msg.message == WM_KEYDOWN && msg.wParam == 'A') shiftSeenDown = GetKeyState(VK_SHIFT) < 0;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    if (msg.hwnd == left) seen.emplace_back(msg.message, msg.wParam);
  }
  EXPECT_TRUE(shiftSeenDown);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  using P = std::pair<UINT, WPARAM>;
  // The 'A' character comes from InjectChar, while Enter's 13 comes from translating the key, as
  // none was injected for it.
  EXPECT_EQ(seen, (std::vector<P>{P{WM_KEYDOWN, VK_SHIFT}, P{WM_KEYDOWN, 'A'}, P{WM_CHAR, 'A'},
                                  P{WM_KEYUP, 'A'}, P{WM_KEYUP, VK_SHIFT}, P{WM_KEYDOWN, VK_RETURN},
                                  P{WM_CHAR, 13}, P{WM_KEYUP, VK_RETURN}}));
  // Key-up messages have the transition and previous-state bits set.
  for (auto& l : Log())
    if (l.message == WM_KEYUP) {
      // Bits 31 and 30 shifted down give 3; the cast to DWORD keeps the sign bit from being
      // extended.
      EXPECT_EQ(DWORD(l.lParam) >> 30, 3u);
    }
}

TEST_F(InputTest, AltMakesSystemKeysAndAltF4Closes) {
  SetFocus(left);
  Log().clear();
  platform::InjectKey(VK_MENU, true);
  platform::InjectKey('F', true);
  platform::InjectChar('f');  // dropped: with Alt the character is a system character
  platform::InjectKey('F', false);
  platform::InjectKey(VK_MENU, false);
  Pump();
  // WM_CHAR is in the filter so that an injected 'f' that got through would raise the count above
  // five.
  auto keys = Of(left, {WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR, WM_CHAR, WM_KEYDOWN, WM_KEYUP});
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(keys[1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(keys[1].wParam, 'F');
  // Bit 29 says that Alt was held.
  EXPECT_TRUE(keys[1].lParam & (LPARAM(1) << 29));
  EXPECT_EQ(keys[2].message, WM_SYSCHAR);
  EXPECT_EQ(keys[2].wParam, 'f');
  EXPECT_EQ(keys[3].message, WM_SYSKEYUP);
  EXPECT_EQ(display.beeps.size(), 1u);  // no menu took Alt+F
  platform::InjectKey(VK_MENU, true);
  platform::InjectKey(VK_F4, true);
  platform::InjectKey(VK_F4, false);
  platform::InjectKey(VK_MENU, false);
  Pump();
  // The keys went to the focused child, but it is the top-level window that closes.
  EXPECT_FALSE(IsWindow(top));
}

TEST_F(InputTest, AKeyReleasedAfterItsWindowWentIsUpAgain) {
  // Alt+S pressed in a dialog that closes on the S: the releases are queued for windows
  // that are gone by the time they are read.
  SetFocus(right);
  platform::InjectKey(VK_MENU, true);
  // Alt's press has to be read while its window still exists; the releases below stay queued until
  // after DestroyWindow.
  Pump();
  EXPECT_TRUE(GetKeyState(VK_MENU) & 0x8000);
  platform::InjectKey('S', true);
  platform::InjectKey('S', false);
  platform::InjectKey(VK_MENU, false);
  DestroyWindow(right);
  Pump();
  EXPECT_FALSE(GetKeyState(VK_MENU) & 0x8000);
  EXPECT_FALSE(GetKeyState('S') & 0x8000);
}

TEST_F(InputTest, DraggingTheCaptionMovesAndTheBorderSizes) {
  RECT before;
  GetWindowRect(top, &before);
  // Press, move and release are all queued before Pump, so the whole drag can run to its end
  // within it.
  platform::InjectMouseButton(100, 12, 0, true);  // caption
  platform::InjectMouseMove(130, 52);
  platform::InjectMouseButton(130, 52, 0, false);
  Pump();
  RECT after;
  GetWindowRect(top, &after);
  EXPECT_EQ(after.left, before.left + 30);
  EXPECT_EQ(after.top, before.top + 40);
  EXPECT_EQ(after.right - after.left, 300);
  // Bottom-right corner: larger by the distance moved.
  int x = after.right - 2, y = after.bottom - 2;
  // The moved window reaches (330, 240), so the point (328, 238) lies within the sizing border at
  // the corner.
  EXPECT_EQ(SendMessage(top, WM_NCHITTEST, 0, MAKELPARAM(x, y)), HTBOTTOMRIGHT);
  platform::InjectMouseButton(x, y, 0, true);
  platform::InjectMouseMove(x + 20, y + 10);
  platform::InjectMouseButton(x + 20, y + 10, 0, false);
  Pump();
  RECT sized;
  GetWindowRect(top, &sized);
  EXPECT_EQ(sized.right - sized.left, 320);
  EXPECT_EQ(sized.bottom - sized.top, 210);
  // The maximise box maximises on release.
  RECT wr;
  GetWindowRect(top, &wr);
  // Steps over the 4 pixel border and then 9 pixels into the box at the right end of the caption.
  int mx = wr.right - 4 - 9, my = wr.top + 4 + 9;
  EXPECT_EQ(SendMessage(top, WM_NCHITTEST, 0, MAKELPARAM(mx, my)), HTMAXBUTTON);
  Click(mx, my);
  Pump();
  EXPECT_TRUE(IsZoomed(top));
}

// A window of another task, as the help viewer is: the caller's loop, with its
// accelerators, never sees its messages, yet they are translated and handled.
TEST_F(InputTest, AnotherTasksMessagesAreServedButNeverReturned) {
  HWND task = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 0, 300, 200);
  HWND pane = Child(task, 4, 0, 0, 200, 100);
  platform::RunAsOwnTask(task);
  SetFocus(pane);
  Pump();
  Log().clear();
  PostMessage(pane, WM_USER, 1, 2);
  // The one message for a window of the caller's own task, and so the one the loop below should
  // get back.
  PostMessage(left, WM_USER, 3, 4);
  platform::InjectKey(VK_F5, true);
  platform::InjectKey(VK_F5, false);
  platform::InjectKey(VK_MENU, true);
  platform::InjectKey('C', true);
  platform::InjectKey('C', false);
  platform::InjectKey(VK_MENU, false);
  InvalidateRect(task, nullptr, TRUE);

  std::vector<MSG> returned;
  MSG m;
  while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
    returned.push_back(m);
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  // IsChild is needed besides the comparison because the keys and one posted message go to `pane`,
  // not to `task` itself.
  for (const MSG& r : returned) EXPECT_FALSE(r.hwnd == task || IsChild(task, r.hwnd)) << r.message;
  ASSERT_EQ(returned.size(), 1u);
  EXPECT_EQ(returned[0].hwnd, left);
  EXPECT_EQ(returned[0].message, UINT(WM_USER));

  EXPECT_EQ(Messages(pane, {WM_USER}).size(), 1u);
  // Just F5 counts here, since Alt and C arrive as WM_SYSKEYDOWN.
  EXPECT_EQ(Messages(pane, {WM_KEYDOWN}).size(), 1u);
  const std::vector<UINT> syschar = Messages(pane, {WM_SYSCHAR});
  // No character was injected and the loop above never saw the key, so this WM_SYSCHAR shows that
  // translation took place inside PeekMessage.
  ASSERT_EQ(syschar.size(), 1u) << "the task translates its own keys";
  EXPECT_FALSE(Messages(task, {WM_PAINT}).empty());
}

}  // namespace
}  // namespace usertest
