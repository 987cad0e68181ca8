// ShowWindow commands, z-order and the window tree queries.
#include "user_test_support.h"

namespace usertest {
namespace {

struct ShowCase {
  const char* name;
  int command;
  bool visible, iconic, zoomed, active;
};

class ShowCommandTest : public WindowTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowCommandTest, LeavesTheWindowInItsState) {
  const ShowCase& c = GetParam();
  HWND other = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 200, 200, 150);
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW, 10, 10, 200, 150);
  ASSERT_EQ(GetActiveWindow(), other);
  ShowWindow(top, c.command);
  EXPECT_EQ(bool(IsWindowVisible(top)), c.visible);
  EXPECT_EQ(bool(IsIconic(top)), c.iconic);
  EXPECT_EQ(bool(IsZoomed(top)), c.zoomed);
  EXPECT_EQ(GetActiveWindow() == top, c.active);
  if (!c.iconic && !c.zoomed) {
    RECT r;
    GetWindowRect(top, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 210);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ShowCommandTest,
    ::testing::Values(ShowCase{"Hide", SW_HIDE, false, false, false, false},
                      ShowCase{"ShowNormal", SW_SHOWNORMAL, true, false, false, true},
                      ShowCase{"ShowMinimized", SW_SHOWMINIMIZED, true, true, false, true},
                      ShowCase{"ShowMaximized", SW_SHOWMAXIMIZED, true, false, true, true},
                      ShowCase{"ShowNoActivate", SW_SHOWNOACTIVATE, true, false, false, false},
                      ShowCase{"Show", SW_SHOW, true, false, false, true},
                      ShowCase{"Minimize", SW_MINIMIZE, true, true, false, false},
                      ShowCase{"ShowMinNoActive", SW_SHOWMINNOACTIVE, true, true, false, false},
                      ShowCase{"ShowNA", SW_SHOWNA, true, false, false, false},
                      ShowCase{"Restore", SW_RESTORE, true, false, false, true}),
    [](const ::testing::TestParamInfo<ShowCase>& i) { return std::string(i.param.name); });

BOOL CountChild(HWND, LPARAM lp) {
  ++*reinterpret_cast<int*>(lp);
  return TRUE;
}

TEST_F(WindowTest, ZOrderAndTreeQueries) {
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND a = Child(top, 1, 0, 0, 50, 50);
  HWND b = Child(top, 2, 20, 20, 50, 50);
  HWND inner = Child(b, 3, 0, 0, 10, 10);
  // Children join at the bottom: a is in front of b.
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDLAST), b);
  POINT overlap{4 + 30, 23 + 30};  // screen point over both a and b
  EXPECT_EQ(WindowFromPoint(overlap), a);
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), b);
  EXPECT_EQ(WindowFromPoint(overlap), b);
  POINT inInner{4 + 25, 23 + 25};
  EXPECT_EQ(WindowFromPoint(inInner), inner);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{25, 25}), b);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{200, 150}), top);
  EXPECT_FALSE(ChildWindowFromPoint(top, POINT{500, 150}));
  int n = 0;
  EnumChildWindows(top, CountChild, reinterpret_cast<LPARAM>(&n));
  EXPECT_EQ(n, 3);  // grandchildren too
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), top);  // top-level windows hang off the desktop
  EXPECT_FALSE(GetParent(top));
}

}  // namespace
}  // namespace usertest

namespace usertest {
namespace {

TEST_F(WindowTest, MinimisedWindowShowsItsClassIconAndHidesItsChildren) {
  std::vector<BYTE> mask(32 * 4, 0x00), image(32 * 4, 0xFF);  // opaque, white
  WNDCLASS wc{};
  wc.lpfnWndProc = LoggingProc;
  wc.hInstance = instance;
  wc.hIcon = CreateIcon(instance, 32, 32, 1, 1, mask.data(), image.data());
  ASSERT_TRUE(wc.hIcon);
  wc.hbrBackground = HBRUSH(WORD(COLOR_WINDOW + 1));
  wc.lpszClassName = "WithIcon";
  ASSERT_TRUE(RegisterClass(&wc));
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150, "WithIcon");
  HWND kid = Child(top, 1, 0, 0, 50, 50);
  Pump();
  Log().clear();
  ShowWindow(top, SW_MINIMIZE);
  Pump();
  EXPECT_EQ(Messages(top, {WM_PAINT, WM_PAINTICON}), (std::vector<UINT>{WM_PAINTICON}));
  EXPECT_TRUE(Messages(kid, {WM_PAINT}).empty());
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(Pixel(r.left + 16, r.top + 16), 0xFFFFFFu);
  EXPECT_EQ(Pixel(r.left + 16, r.top - 4), 0xC0C0C0u);  // the desktop around it
  EXPECT_FALSE(platform::HasPendingWork());
  // A click on the icon activates it; a double click restores the window.
  platform::InjectMouseButton(r.left + 16, r.top + 16, 0, true);
  platform::InjectMouseButton(r.left + 16, r.top + 16, 0, false);
  platform::InjectMouseButton(r.left + 16, r.top + 16, 0, true);
  platform::InjectMouseButton(r.left + 16, r.top + 16, 0, false);
  Pump();
  EXPECT_FALSE(IsIconic(top));
  EXPECT_EQ(GetActiveWindow(), top);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 10);
  DestroyWindow(top);
  DestroyIcon(wc.hIcon);
}

}  // namespace
}  // namespace usertest

namespace usertest {
namespace {

TEST_F(WindowTest, OwnedWindowsStayInFrontOfTheirOwner) {
  HWND main = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND dialog = CreateWindow("LogWindow", "dlg", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 100, 80,
                             main, HMENU(), instance, nullptr);
  HWND other = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  EXPECT_EQ(GetParent(dialog), main);  // the owner
  EXPECT_EQ(GetTopWindow(HWND()), other);
  BringWindowToTop(main);  // as a poll does while a dialog is open
  EXPECT_EQ(GetTopWindow(HWND()), dialog);
  EXPECT_EQ(GetWindow(dialog, GW_HWNDNEXT), main);
  // A modal owner: a click on it beeps and brings its dialog forward.
  SetActiveWindow(other);
  EnableWindow(main, FALSE);
  display.beeps.clear();
  platform::InjectMouseButton(10, 150, 0, true);
  platform::InjectMouseButton(10, 150, 0, false);
  Pump();
  EXPECT_EQ(display.beeps.size(), 1u);
  EXPECT_EQ(GetActiveWindow(), dialog);
  // Destroying the owner takes its owned windows first.
  EnableWindow(main, TRUE);
  Log().clear();
  DestroyWindow(main);
  EXPECT_FALSE(IsWindow(dialog));
  auto seq = Sequence({WM_DESTROY});
  ASSERT_EQ(seq.size(), 2u);
  EXPECT_EQ(seq[0].first, dialog);
}

// What a program does behind a modal dialog: a poll refills its list, gives the list the
// focus and raises the main window. The dialog keeps the activation and the keyboard.
TEST_F(WindowTest, ADisabledOwnerTakesNoFocusAndHandsActivationToItsDialog) {
  HWND main = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND list = Child(main, 5013, 0, 0, 100, 100);
  HWND dialog = CreateWindow("LogWindow", "dlg", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 200, 120,
                             main, HMENU(), instance, nullptr);
  HWND edit = Child(dialog, 100, 0, 0, 80, 20);
  SetActiveWindow(dialog);
  SetFocus(edit);
  EnableWindow(main, FALSE);
  Pump();
  Log().clear();

  EXPECT_EQ(SetFocus(list), HWND()) << "refused";
  EXPECT_EQ(SetFocus(main), HWND());
  BringWindowToTop(main);
  SetActiveWindow(main);
  EXPECT_EQ(GetActiveWindow(), dialog);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_TRUE(Messages(edit, {WM_KILLFOCUS}).empty());
  EXPECT_EQ(GetTopWindow(HWND()), dialog) << "raised with its owner, still in front";
  platform::InjectKey('A', true);
  platform::InjectKey('A', false);
  Pump();
  EXPECT_EQ(Messages(edit, {WM_KEYDOWN}).size(), 1u);
  EXPECT_TRUE(Messages(list, {WM_KEYDOWN}).empty());

  // A box over the dialog: the main window's activation goes through the disabled dialog.
  HWND box = CreateWindow("LogWindow", "box", WS_POPUP | WS_CAPTION | WS_VISIBLE, 80, 80, 100, 60,
                          dialog, HMENU(), instance, nullptr);
  EnableWindow(dialog, FALSE);
  SetActiveWindow(main);
  EXPECT_EQ(GetActiveWindow(), box);
  // The box goes: the dialog comes back, not the disabled main window.
  EnableWindow(dialog, TRUE);
  DestroyWindow(box);
  EXPECT_EQ(GetActiveWindow(), dialog);
  // A warning owned by the main window itself, in front of the dialog: it is the one served.
  HWND warning = CreateWindow("LogWindow", "warning", WS_POPUP | WS_CAPTION | WS_VISIBLE, 90, 90,
                              100, 60, main, HMENU(), instance, nullptr);
  SetActiveWindow(dialog);
  BringWindowToTop(warning);
  SetActiveWindow(main);
  EXPECT_EQ(GetActiveWindow(), warning);
  DestroyWindow(warning);
  EXPECT_EQ(GetActiveWindow(), dialog);

  // Keys for a disabled active window without a focus go nowhere.
  EnableWindow(dialog, FALSE);
  Log().clear();
  platform::InjectKey(VK_F5, true);
  Pump();
  EXPECT_TRUE(Messages(HWND(), {WM_KEYDOWN, WM_SYSKEYDOWN}).empty());
}

}  // namespace
}  // namespace usertest
