// The frame's parts: menu bar and scroll bar places through their hooks, hit codes,
// and the frame pixels of an active window.
#include "user_test_support.h"

namespace usertest {
namespace {

struct HookCalls {
  std::vector<std::pair<UINT, bool>> keys;
  std::vector<POINT> clicks;
  std::vector<RECT> painted;
  bool handleKeys = true;
};
HookCalls gHooks;

int BarHeight(HWND, int) { return 19; }
void PaintBar(HWND, HDC, const RECT& bar) { gHooks.painted.push_back(bar); }
void MouseDown(HWND, POINT pt) { gHooks.clicks.push_back(pt); }
bool KeyActivate(HWND, UINT key, bool isChar) {
  gHooks.keys.emplace_back(key, isChar);
  return gHooks.handleKeys;
}

class FrameTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    gHooks = HookCalls{};
  }
  void TearDown() override {
    platform::SetMenuBarHooks(platform::MenuBarHooks{});
    platform::SetScrollBarHooks(platform::ScrollBarHooks{});
    WindowTest::TearDown();
  }
};

TEST_F(FrameTest, WithoutHooksThereIsNoMenuBar) {
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  platform::SetWindowMenuHandle(top, HMENU(WORD(0x500)));
  EXPECT_EQ(WORD(platform::GetWindowMenuHandle(top)), 0x500);
  RECT c;
  GetClientRect(top, &c);
  EXPECT_EQ(c.bottom, 200 - 8 - 19);
}

// Where the OS draws caption and frame, a top-level window with a caption has neither of its
// own: its client area (below its menu bar) fills it and nothing of it is a caption to hit.
// Children and captionless popups keep their borders.
TEST_F(FrameTest, CaptionFramesByTheOsLeaveTheWholeWindowToMenuAndClient) {
  platform::SetMenuBarHooks(platform::MenuBarHooks{BarHeight, PaintBar, MouseDown, KeyActivate, nullptr});
  struct ByOs {  // the switch outlasts the window system: off again however the test ends
    ByOs() { platform::SetCaptionFramesByOs(true); }
    ~ByOs() { platform::SetCaptionFramesByOs(false); }
  } byOs;
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200);
  HWND dialog = TopLevel(WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 200, 100);
  HWND popup = TopLevel(WS_POPUP | WS_BORDER | WS_VISIBLE, 400, 50, 100, 80);
  HWND child = Child(top, 1, 5, 5, 50, 30, WS_BORDER);
  platform::SetWindowMenuHandle(top, HMENU(WORD(0x500)));
  RECT adjusted{0, 0, 100, 50};
  AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0);
  const struct {
    HWND window;
    RECT client;  // GetClientRect
  } rows[] = {{top, {0, 0, 300, 200 - 19}}, {dialog, {0, 0, 200, 100}}, {popup, {0, 0, 98, 78}},
              {child, {0, 0, 48, 28}}};
  for (const auto& row : rows) {
    RECT c;
    GetClientRect(row.window, &c);
    EXPECT_EQ(c.right, row.client.right) << WORD(row.window);
    EXPECT_EQ(c.bottom, row.client.bottom) << WORD(row.window);
  }
  EXPECT_EQ(adjusted.left, 0);
  EXPECT_EQ(adjusted.top, 0);
  EXPECT_EQ(SendMessage(top, WM_NCHITTEST, 0, MAKELPARAM(150, 25)), HTMENU);
}

TEST_F(FrameTest, MenuBarTakesItsPlaceAndGetsClicksAndKeys) {
  platform::SetMenuBarHooks(platform::MenuBarHooks{BarHeight, PaintBar, MouseDown, KeyActivate, nullptr});
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND child = Child(top, 1, 0, 0, 10, 10);
  Log().clear();
  platform::SetWindowMenuHandle(top, HMENU(WORD(0x500)));
  RECT c;
  GetClientRect(top, &c);
  EXPECT_EQ(c.bottom, 200 - 8 - 19 - 19);
  EXPECT_EQ(Messages(top, {WM_SIZE}).size(), 1u);  // the client area shrank
  Pump();
  ASSERT_FALSE(gHooks.painted.empty());
  EXPECT_EQ(gHooks.painted.back().top, 23);  // below the caption, window coordinates
  EXPECT_EQ(gHooks.painted.back().bottom, 42);
  EXPECT_EQ(gHooks.painted.back().left, 4);
  RECT wr;
  GetWindowRect(child, &wr);
  EXPECT_EQ(wr.top, 42);  // children sit in the smaller client area
  EXPECT_EQ(SendMessage(top, WM_NCHITTEST, 0, MAKELPARAM(50, 30)), HTMENU);
  platform::InjectMouseButton(50, 30, 0, true);
  platform::InjectMouseButton(50, 30, 0, false);
  Pump();
  ASSERT_EQ(gHooks.clicks.size(), 1u);
  EXPECT_EQ(gHooks.clicks[0].x, 50);
  SetFocus(child);
  // Alt alone, then Alt+F (handled: no beep), then F10.
  platform::InjectKey(VK_MENU, true);
  platform::InjectKey(VK_MENU, false);
  platform::InjectKey(VK_MENU, true);
  platform::InjectKey('F', true);
  platform::InjectKey('F', false);
  platform::InjectKey(VK_MENU, false);
  platform::InjectKey(VK_F10, true);
  platform::InjectKey(VK_F10, false);
  Pump();
  using K = std::pair<UINT, bool>;
  EXPECT_EQ(gHooks.keys, (std::vector<K>{K{VK_MENU, false}, K{'f', true}, K{VK_F10, false}}));
  EXPECT_TRUE(display.beeps.empty());
}

int gScrollPaints = 0;
void PaintScroll(HWND, HDC, const RECT& bar, bool vertical) {
  ++gScrollPaints;
  EXPECT_TRUE(vertical);
  EXPECT_EQ(bar.right - bar.left, 17);
}

TEST_F(FrameTest, ScrollBarsShareTheBorderAndCanBeHidden) {
  platform::SetScrollBarHooks(platform::ScrollBarHooks{PaintScroll, nullptr});
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND list = Child(top, 5013, 0, 0, 100, 80, WS_BORDER | WS_VSCROLL);
  gScrollPaints = 0;
  Pump();
  EXPECT_GE(gScrollPaints, 1);
  RECT c;
  GetClientRect(list, &c);
  EXPECT_EQ(c.right, 100 - 2 - 16);  // the bar's outer line is the border
  POINT onBar{100 - 5, 40};
  MapWindowPoints(top, HWND(), &onBar, 1);
  EXPECT_EQ(SendMessage(list, WM_NCHITTEST, 0, MAKELPARAM(onBar.x, onBar.y)), HTVSCROLL);
  platform::SetScrollBarShown(list, true, false);
  EXPECT_FALSE(platform::IsScrollBarShown(list, true));
  GetClientRect(list, &c);
  EXPECT_EQ(c.right, 98);
}

TEST_F(FrameTest, ActiveCaptionIsDrawnInTheCaptionColours) {
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  Pump();
  EXPECT_EQ(Pixel(0, 0), 0x000000u);           // outer frame line
  EXPECT_EQ(Pixel(1, 100), 0xC0C0C0u);         // sizing border, COLOR_ACTIVEBORDER
  EXPECT_EQ(Pixel(150, 5), 0x000080u);         // caption band, COLOR_ACTIVECAPTION
  EXPECT_EQ(Pixel(150, 22), 0x000000u);        // line under the caption
  EXPECT_EQ(Pixel(150, 100), 0xFFFFFFu);       // client area, COLOR_WINDOW
  EXPECT_EQ(Pixel(400, 300), 0xC0C0C0u);       // desktop, COLOR_BACKGROUND
  HWND other = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 0, 300, 200);
  Pump();
  (void)other;
  EXPECT_EQ(Pixel(150, 5), 0xFFFFFFu);  // now inactive: COLOR_INACTIVECAPTION
  EXPECT_EQ(GetActiveWindow(), other);
  (void)top;
}

}  // namespace
}  // namespace usertest

namespace usertest {
namespace {

TEST_F(FrameTest, ANewTitleRepaintsOnlyTheFrame) {
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  Pump();
  Log().clear();
  SetWindowText(top, "Renamed");
  Pump();
  EXPECT_EQ(Messages(top, {WM_NCPAINT, WM_PAINT, WM_ERASEBKGND}), (std::vector<UINT>{WM_NCPAINT}));
}

}  // namespace
}  // namespace usertest
