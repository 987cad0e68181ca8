// Toolbar windows in the real window system: creation and size rule, class, forwarded
// messages, repainting, painting on the screen, and the mouse driven through injected
// input and the message loop, as the parent sees it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display_link.h"
#include "surface.h"
#include "test_images.h"
#include "toolbar_paint.h"
#include "toolbar_window.h"

using namespace qzwgtb;
using namespace toolbar_test;

namespace {

// A message as ParentProc received it. The defaulted comparison lets a test check a whole sequence
// at once, order included.
struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Heard&) const = default;
};
// Used by gtest to print mismatches. The hexadecimal lParam keeps its two halves readable: a
// QZTBN_POINT (513) for command 100 prints as 0x2010064, the code 0x201 above the command 0x0064.
std::ostream& operator<<(std::ostream& o, const Heard& h) {
  return o << "{" << h.message << ", " << h.wParam << ", 0x" << std::hex << h.lParam << std::dec
           << "}";
}

// These are globals because a window procedure gets no pointer to the fixture. SetUp resets all
// three, so one test's messages and reactions do not reach the next.
std::vector<Heard> heard;              // what the parent received from the toolbar
HWND toolbarOfParent;                  // the parent forwards WM_SIZE here
std::function<void(const Heard&)> onCommand;  // the parent's extra reaction, if any

LRESULT ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      heard.push_back({m, wp, lp});
      // The message is recorded before the reaction runs. The reference points into heard, so a
      // reaction may rely on it only until another message is recorded.
      if (onCommand) onCommand(heard.back());
      return 99;  // the toolbar answers 0 whatever the parent says
    case WM_SIZE:
      // The size rule depends on this forwarding: the toolbar learns of a new parent width only
      // through the WM_SIZE sent here.
      if (toolbarOfParent) SendMessage(toolbarOfParent, WM_SIZE, wp, lp);
      break;
  }
  return DefWindowProc(w, m, wp, lp);
}

constexpr BYTE E = QZTB_STATE_ENABLED;
// Items start at x = 8. A separator takes its own width and a button advances 23 pixels, though
// its cell is 24 wide. So 100, 102 and 101 stand at 8 + 15 = 23, 46 and 69, then 121 at 69 + 23 +
// 15 = 107, 106 at 145, 104 at 183 and 116 at 221. The coordinates in the tests below come from
// this row, so a change here shifts them.
const ToolbarButton kMainButtons[12] = {
    {15, 0xFFFF, E, 1}, {0, 100, E, 0}, {1, 102, E, 0}, {2, 101, E, 0},
    {15, 0xFFFF, E, 1}, {3, 121, E, 0}, {15, 0xFFFF, E, 1}, {6, 106, E, 0},
    {15, 0xFFFF, E, 1}, {4, 104, E, 0}, {15, 0xFFFF, E, 1}, {8, 116, E, 0}};

// Returns an empty string on failure, which SetUp asserts against. mkdtemp overwrites the X
// characters in place, so the pattern has to be a writable string.
std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/toolbar_window_XXXXXX";
  char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

// Handles what is queued without waiting, including the paint messages that come up once the queue
// is otherwise empty. The guard stops a window that keeps invalidating itself from hanging the
// test.
void Pump() {
  MSG m;
  for (int guard = 0; guard < 10000 && PeekMessage(&m, HWND(), 0, 0, PM_REMOVE); ++guard) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// Gives each test a fresh window system, a parent window that records what it hears, and a
// container on disk with the button images as bitmap 5000.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::InitWindowSystem(640, 480));
    ASSERT_TRUE(RegisterToolbarClass());
    heard.clear();
    // Cleared before the parent is created, because that creation already sends WM_SIZE through
    // ParentProc, which would forward it to a handle from an earlier test.
    toolbarOfParent = HWND();
    onCommand = nullptr;
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/images.res";
    ASSERT_TRUE(WriteFile(path_, MakeContainer({{5000, MakeImageStrip(9)}})));
    module_ = LoadLibrary(path_.c_str());
    // LoadLibrary reports failure by a value below 32 rather than by 0, so a plain test for
    // non-zero would let errors through.
    ASSERT_GE(WORD(module_), 32);
    WNDCLASS wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    wc.lpszClassName = "ToolbarTestParent";
    WNDCLASS known{};
    // The class may still be registered from an earlier test in this process, and registering the
    // same name twice fails.
    if (!GetClassInfo(HINSTANCE(), wc.lpszClassName, &known)) {
      ASSERT_TRUE(RegisterClass(&wc));
    }
    parent_ = CreateWindow("ToolbarTestParent", "Toolbar test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                           20, 20, 400, 200, HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(parent_);
    // Taken with the parent in place but before any toolbar, so a later difference belongs to
    // toolbars or to the test's own objects.
    gdiBaseline_ = platform::LiveGdiObjectCount();
  }

  // gtest runs this even when SetUp stopped halfway, hence the guards. The windows go first, while
  // the window system and the image module still exist, and the file goes before its directory
  // because rmdir needs an empty one.
  void TearDown() override {
    // The reaction captures locals of the test body by reference. They are gone by now, and
    // messages sent during destruction must not reach it.
    onCommand = nullptr;
    if (parent_ && IsWindow(parent_)) DestroyWindow(parent_);
    Pump();
    platform::ShutdownWindowSystem();
    if (WORD(module_) >= 32) FreeLibrary(module_);
    if (!path_.empty()) unlink(path_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }

  // Creates the toolbar with control id 120, the id that Point and Release expect. The buttons
  // used here take images 0 to 8, which the strip of nine covers. The final Pump paints the
  // window, so tests start with an empty update region and pixels on the screen.
  HWND MakeToolbar(DWORD style = WS_VISIBLE, const ToolbarButton* buttons = kMainButtons,
                   WORD count = 12) {
    HWND t = QZWGTB02(parent_, style, 120, 11, module_, 5000, buttons, count);
    toolbarOfParent = t;
    Pump();
    return t;
  }

  // Client point of the toolbar on the screen.
  POINT OnScreen(HWND t, int x, int y) {
    POINT p{x, y};
    ClientToScreen(t, &p);
    return p;
  }
  void Move(HWND t, int x, int y) {
    POINT p = OnScreen(t, x, y);
    platform::InjectMouseMove(p.x, p.y);
    Pump();
  }
  void Button(HWND t, int x, int y, bool down) {
    POINT p = OnScreen(t, x, y);
    platform::InjectMouseButton(p.x, p.y, 0, down);
    Pump();
  }
  // A press reports QZTBN_POINT by itself, so no movement is needed first and the expected lists
  // start with the press.
  void Click(HWND t, int x, int y) {
    Button(t, x, y, true);
    Button(t, x, y, false);
  }
  // Reads the screen rather than the window, so pending paints must have been pumped and nothing
  // may cover the point. The mask drops the top byte before the pixel is converted to a COLORREF.
  COLORREF ScreenPixel(HWND t, int x, int y) {
    POINT p = OnScreen(t, x, y);
    platform::Surface& s = platform::Screen();
    return platform::ColorFromPixel(s.pixels[size_t(p.y) * size_t(s.stride) + size_t(p.x)] & 0xFFFFFF);
  }

  std::string dir_, path_;
  HINSTANCE module_;
  HWND parent_;
  int gdiBaseline_ = 0;
};

// Builders for the expected messages. Notifications carry the toolbar's id in wParam and pack
// command and code into lParam.
Heard Point(WORD command) { return {WM_COMMAND, 120, MAKELPARAM(command, QZTBN_POINT)}; }
Heard Release(WORD command) { return {WM_COMMAND, 120, MAKELPARAM(command, QZTBN_RELEASE)}; }
// The click itself arrives in another form: the button's command is in wParam and lParam is 0,
// which is how a parent tells it from a notification.
Heard Command(WORD command) { return {WM_COMMAND, command, 0}; }

TEST_F(WindowTest, CreationGivesTheFinalPlaceAndSize) {
  ToolbarButton mine[12];
  std::memcpy(mine, kMainButtons, sizeof mine);
  HWND t = MakeToolbar(WS_VISIBLE, mine, 12);
  ASSERT_TRUE(t);
  std::memset(mine, 0, sizeof mine);  // the caller's copy may go at once
  RECT parentClient, r;
  GetClientRect(parent_, &parentClient);
  GetWindowRect(t, &r);
  POINT origin{0, 0};
  ClientToScreen(parent_, &origin);
  EXPECT_EQ(origin.x, r.left);
  EXPECT_EQ(origin.y, r.top);
  EXPECT_EQ(27, r.bottom - r.top);
  // The strip is wider than the parent's client area by two border widths. As its left edge sits
  // at the client origin, the surplus runs out on the right.
  EXPECT_EQ(parentClient.right + 2 * GetSystemMetrics(SM_CXBORDER), r.right - r.left);
  EXPECT_EQ(parent_, GetParent(t));
  EXPECT_EQ(120, GetWindowWord(t, GWW_ID));
  DWORD style = static_cast<DWORD>(GetWindowLong(t, GWL_STYLE));
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_TRUE(style & WS_VISIBLE);
  EXPECT_EQ(12, SendMessage(t, QZTB_BUTTONCOUNT, 0, 0));
  EXPECT_EQ(1, SendMessage(t, QZTB_COMMANDINDEX, 100, 0));
  // Adding the same module and bitmap again answers the first index of the existing source. A
  // second copy would have answered 11, after the 11 images declared at creation.
  EXPECT_EQ(0, SendMessage(t, QZTB_ADDIMAGES, 11, MAKELPARAM(WORD(module_), 5000)));
  char name[16] = {};
  GetClassName(t, name, sizeof name);
  EXPECT_STREQ("QZWGTB", name);
  EXPECT_TRUE(heard.empty());
}

TEST_F(WindowTest, ClassIsRegisteredAsDescribed) {
  WNDCLASS wc{};
  ASSERT_TRUE(GetClassInfo(LibraryInstance(), "QZWGTB", &wc));
  // Compared exactly, not as a bit test: with CS_DBLCLKS also set, the second press of a fast pair
  // would arrive as a different message. DoubleClickIsTwoClicks depends on this.
  EXPECT_EQ(CS_GLOBALCLASS, wc.style);
  EXPECT_EQ(&QZWGTB01, wc.lpfnWndProc);
  EXPECT_EQ(0, wc.cbClsExtra);
  // Two bytes are the room for window word 0, through which the window reaches its ToolbarRecord.
  EXPECT_EQ(2, wc.cbWndExtra);
  EXPECT_EQ(COLOR_BTNFACE + 1, WORD(wc.hbrBackground));
  EXPECT_EQ(WORD(LoadCursor(HINSTANCE(), IDC_ARROW)), WORD(wc.hCursor));
  EXPECT_FALSE(wc.hIcon);
  // WEP leaves by its name, is the library's own, and leaves the class registered.
  using Exit = int (*)(int);
  const auto exit = reinterpret_cast<Exit>(GetProcAddress(LibraryInstance(), "WEP"));
  EXPECT_EQ(exit, &WEP);
  EXPECT_EQ(1, WEP(0));
  EXPECT_TRUE(GetClassInfo(LibraryInstance(), "QZWGTB", &wc));
}

TEST_F(WindowTest, SizeRuleFollowsTheParent) {
  HWND t = MakeToolbar();
  ASSERT_TRUE(t);
  RECT wr, cr;
  GetWindowRect(parent_, &wr);
  GetClientRect(parent_, &cr);
  // What the parent's frame adds to its client width. MoveWindow takes outer sizes, so 500 + frame
  // gives a client area of exactly 500.
  int frame = (wr.right - wr.left) - cr.right;
  MoveWindow(parent_, wr.left, wr.top, 500 + frame, wr.bottom - wr.top, TRUE);
  Pump();
  GetClientRect(parent_, &cr);
  ASSERT_EQ(500, cr.right);
  RECT r;
  GetWindowRect(t, &r);
  POINT origin{0, 0};
  ClientToScreen(parent_, &origin);
  EXPECT_EQ(origin.x, r.left);
  EXPECT_EQ(origin.y, r.top);
  EXPECT_EQ(500 + 2 * GetSystemMetrics(SM_CXBORDER), r.right - r.left);
  EXPECT_EQ(27, r.bottom - r.top);
}

// The parent answers 99 to each of these, so the expected 0 has to come from the toolbar. The
// lParam needs more than 16 bits, so a truncated one would show.
TEST_F(WindowTest, ChildControlMessagesGoToTheParent) {
  HWND t = MakeToolbar();
  ASSERT_TRUE(t);
  for (UINT m : {WM_DRAWITEM, WM_MEASUREITEM, WM_VKEYTOITEM, WM_CHARTOITEM, WM_COMMAND}) {
    heard.clear();
    EXPECT_EQ(0, SendMessage(t, m, 7, 0x12345)) << m;
    EXPECT_EQ(std::vector<Heard>{(Heard{m, 7, 0x12345})}, heard) << m;
  }
}

TEST_F(WindowTest, NumbersBetweenTheControlMessagesGetDefaultHandling) {
  HWND t = MakeToolbar();
  ASSERT_TRUE(t);
  // The gaps in the control messages: 1030 to 1032 lie between the last SET and the first GET
  // message, 1038 to 1040 between the last GET and QZTB_SETSTATE. The wParam is a real command, so
  // a number wrongly taken for a setter could show in the state read afterwards.
  for (UINT m : {1030u, 1031u, 1032u, 1038u, 1039u, 1040u}) {
    EXPECT_EQ(DefWindowProc(t, m, 104, 0), SendMessage(t, m, 104, 0)) << m;
  }
  EXPECT_EQ(E, SendMessage(t, QZTB_GETSTATE, 104, 0));
  EXPECT_TRUE(heard.empty());
}

// The update region is read before each Pump, because pumping paints and empties it. Each step
// therefore starts from a region the previous one has cleared.
TEST_F(WindowTest, RepaintAfterStateChanges) {
  HWND t = MakeToolbar();
  ASSERT_TRUE(t);
  RECT r;
  EXPECT_FALSE(GetUpdateRect(t, &r, FALSE));
  EXPECT_EQ(1, SendMessage(t, QZTB_SETENABLED, 104, 1));  // as it was
  EXPECT_FALSE(GetUpdateRect(t, &r, FALSE));
  EXPECT_EQ(1, SendMessage(t, QZTB_SETENABLED, 104, 0));
  ASSERT_TRUE(GetUpdateRect(t, &r, FALSE));
  // Just the cell of button 104: 24 pixels from x = 183 and 22 pixels from y = 2.
  EXPECT_EQ(183, r.left);
  EXPECT_EQ(2, r.top);
  EXPECT_EQ(207, r.right);
  EXPECT_EQ(24, r.bottom);
  Pump();
  // A change of visibility invalidates the whole client area, unlike the single cell of an enable
  // change.
  EXPECT_EQ(1, SendMessage(t, QZTB_SETHIDDEN, 100, 1));
  RECT client;
  GetClientRect(t, &client);
  ASSERT_TRUE(GetUpdateRect(t, &r, FALSE));
  EXPECT_EQ(0, r.left);
  EXPECT_EQ(0, r.top);
  EXPECT_EQ(client.right, r.right);
  EXPECT_EQ(client.bottom, r.bottom);
  Pump();
  // The source is already known, so nothing is added and no repaint is due.
  EXPECT_EQ(0, SendMessage(t, QZTB_ADDIMAGES, 11, MAKELPARAM(WORD(module_), 5000)));
  EXPECT_FALSE(GetUpdateRect(t, &r, FALSE));
}

TEST_F(WindowTest, PaintedOnTheScreen) {
  HWND t = MakeToolbar();
  ASSERT_TRUE(t);
  SendMessage(t, QZTB_SETCHECKED, 101, 1);
  SendMessage(t, QZTB_SETENABLED, 104, 0);
  Pump();
  RECT client;
  GetClientRect(t, &client);
  COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW),
           highlight = GetSysColor(COLOR_BTNHIGHLIGHT), frame = GetSysColor(COLOR_WINDOWFRAME);
  // Edge lines over the whole width (the last columns lie under the parent's frame, as the
  // strip is wider than the parent's client area), background in face.
  RECT parentClient;
  GetClientRect(parent_, &parentClient);
  for (int x : {0, 5, 100, int(parentClient.right) - 1}) {
    EXPECT_EQ(highlight, ScreenPixel(t, x, 0)) << x;
    EXPECT_EQ(shadow, ScreenPixel(t, x, client.bottom - 1)) << x;
  }
  // Beyond the last button, whose cell ends at 221 + 24 = 245. The next point, at y = 1, shows
  // that the edge line is one pixel thick.
  EXPECT_EQ(face, ScreenPixel(t, 300, 10));
  EXPECT_EQ(face, ScreenPixel(t, 3, 1));
  // Button 100 at x = 23: outline, corner, highlight, shadow, image at (26, 5).
  EXPECT_EQ(face, ScreenPixel(t, 23, 2));
  EXPECT_EQ(frame, ScreenPixel(t, 24, 2));
  EXPECT_EQ(highlight, ScreenPixel(t, 24, 3));
  EXPECT_EQ(shadow, ScreenPixel(t, 23 + 22, 10));
  // The cell's corner is (23, 2), the image starts 3 pixels in, and its black frame begins at
  // pixel (2, 2) of the image, which gives (28, 7).
  EXPECT_EQ(Mapped(kBlack), ScreenPixel(t, 23 + 3 + 2, 2 + 3 + 2));
  // Checked button 101 at x = 69: dithered by client x + y parity around its image.
  for (int x = 69 + 2; x < 69 + 4; ++x)
    for (int y = 2 + 2; y < 2 + 4; ++y)
      EXPECT_EQ(((x + y) % 2) ? highlight : face, ScreenPixel(t, x, y)) << x << "," << y;
  // The image of a checked button sits one pixel further right and down, hence 4 where the button
  // at 23 has 3.
  EXPECT_EQ(Mapped(kBlack), ScreenPixel(t, 69 + 4 + 2, 2 + 4 + 2));
  // Disabled button 104 at x = 183: shadow silhouette and highlight copy.
  EXPECT_EQ(shadow, ScreenPixel(t, 183 + 3 + 2, 2 + 3 + 2));
  // The image's frame ends at pixel (13, 12). One pixel further on both axes only the shifted
  // highlight copy reaches, not the shadow silhouette.
  EXPECT_EQ(highlight, ScreenPixel(t, 183 + 3 + 13 + 1, 2 + 3 + 12 + 1));
}

// With WS_BORDER the first and last client rows keep the face colour, where a plain toolbar draws
// highlight and shadow.
TEST_F(WindowTest, BorderedToolbarHasNoEdgeLines) {
  HWND t = MakeToolbar(WS_VISIBLE | WS_BORDER);
  ASSERT_TRUE(t);
  Pump();
  RECT client;
  GetClientRect(t, &client);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(face, ScreenPixel(t, 5, 0));
  EXPECT_EQ(face, ScreenPixel(t, 5, client.bottom - 1));
  EXPECT_EQ(face, ScreenPixel(t, 300, client.bottom - 1));
}

// A plain toolbar answers 1 to WM_PAINT, while a bordered one gives whatever the default procedure
// answers.
TEST_F(WindowTest, PaintAnswers) {
  HWND plain = MakeToolbar();
  ASSERT_TRUE(plain);
  EXPECT_EQ(1, SendMessage(plain, WM_PAINT, 0, 0));
  HWND bordered = QZWGTB02(parent_, WS_VISIBLE | WS_BORDER, 121, 11, module_, 5000, kMainButtons, 12);
  ASSERT_TRUE(bordered);
  EXPECT_EQ(DefWindowProc(bordered, WM_PAINT, 0, 0), SendMessage(bordered, WM_PAINT, 0, 0));
}

TEST_F(WindowTest, ZeroWidthClientDrawsNoButtons) {
  // Without a parent the size rule leaves the window as created.
  auto popup = [&](int width) {
    HWND t = CreateWindowEx(0, "QZWGTB", nullptr, WS_POPUP | WS_VISIBLE, 50, 300, width, 27,
                            HWND(), HMENU(), LibraryInstance(), nullptr);
    EXPECT_TRUE(t);
    SendMessage(t, QZTB_ADDIMAGES, 11, MAKELPARAM(WORD(module_), 5000));
    SendMessage(t, QZTB_ADDBUTTONS, 12, reinterpret_cast<LPARAM>(kMainButtons));
    return t;
  };
  HWND empty = popup(0);
  Pump();
  // Counted after the first popup exists, so the drawing resources that all toolbars share are
  // already included and do not blur the comparison below.
  int objects = platform::LiveGdiObjectCount();
  InvalidateRect(empty, nullptr, TRUE);
  UpdateWindow(empty);
  EXPECT_EQ(objects, platform::LiveGdiObjectCount());  // no image was loaded for it
  HWND wide = popup(200);
  Pump();
  // The same paint with room for buttons loads the image bitmap and draws.
  EXPECT_EQ(objects + 1, platform::LiveGdiObjectCount());
  EXPECT_EQ(GetSysColor(COLOR_WINDOWFRAME), ScreenPixel(wide, 24, 2));
  DestroyWindow(empty);
  DestroyWindow(wide);
}

TEST_F(WindowTest, ClickOnAPlainButton) {
  HWND t = MakeToolbar();
  ASSERT_TRUE(t);
  Move(t, 30, 10);
  ASSERT_EQ(std::vector<Heard>{Point(100)}, heard);  // hover
  heard.clear();
  Button(t, 30, 10, true);
  EXPECT_EQ(t, GetCapture());
  // The GET messages answer the state bit itself, here 0x02, not 1.
  EXPECT_EQ(QZTB_STATE_PRESSED, SendMessage(t, QZTB_GETPRESSED, 100, 0));
  Button(t, 30, 10, false);
  EXPECT_FALSE(GetCapture());
  // The press reports button 100 again although the hover has already done so. After the release
  // the notification comes first and the command last.
  EXPECT_EQ((std::vector<Heard>{Point(100), Release(100), Command(100)}), heard);
  EXPECT_EQ(0, SendMessage(t, QZTB_GETPRESSED, 100, 0));
}

TEST_F(WindowTest, PressedLookShowsBeforeTheParentHears) {
  HWND t = MakeToolbar();
  ASSERT_TRUE(t);
  COLORREF seen = 0;
  // Runs inside the press, while the toolbar waits for the parent's answer. No Pump comes between,
  // so the pushed-in frame must have been painted before the notification was sent.
  onCommand = [&](const Heard& h) {
    if (h == Point(100)) seen = ScreenPixel(t, 23 + 1, 2 + 5);
  };
  Button(t, 30, 10, true);
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), seen);  // the pressed frame's left line
  Button(t, 30, 10, false);
}

TEST_F(WindowTest, PressMovedOffAndReleasedOutside) {
  HWND t = MakeToolbar();
  ASSERT_TRUE(t);
  Button(t, 30, 10, true);
  Move(t, 30, 60);  // below the toolbar; the capture brings the movement here
  EXPECT_EQ(0, SendMessage(t, QZTB_GETPRESSED, 100, 0));
  Button(t, 30, 60, false);
  // 0xFFFF stands for no button under the pointer. The release still names the button that was
  // pressed, but no command follows because the pointer was off it.
  EXPECT_EQ((std::vector<Heard>{Point(100), Point(0xFFFF), Release(100)}), heard);
  EXPECT_FALSE(GetCapture());
}

TEST_F(WindowTest, PressMovedOffAndBack) {
  HWND t = MakeToolbar();
  ASSERT_TRUE(t);
  Button(t, 30, 10, true);
  Move(t, 50, 10);  // onto button 102
  EXPECT_EQ(0, SendMessage(t, QZTB_GETPRESSED, 100, 0));
  Move(t, 30, 10);
  EXPECT_EQ(QZTB_STATE_PRESSED, SendMessage(t, QZTB_GETPRESSED, 100, 0));
  Button(t, 30, 10, false);
  // Button 102 is reported while the pointer is over it, yet the press stays tied to 100: coming
  // back pushes it in again and the release there sends its command.
  EXPECT_EQ((std::vector<Heard>{Point(100), Point(102), Point(100), Release(100), Command(100)}),
            heard);
}

TEST_F(WindowTest, DoubleClickIsTwoClicks) {
  HWND t = MakeToolbar();
  ASSERT_TRUE(t);
  Click(t, 50, 10);
  Click(t, 50, 10);
  EXPECT_EQ((std::vector<Heard>{Point(102), Release(102), Command(102), Point(102),
                                Release(102), Command(102)}),
            heard);
}

TEST_F(WindowTest, PressesOutsideTheButtonsAreIgnored) {
  HWND t = MakeToolbar();
  ASSERT_TRUE(t);
  // In turn: left of the first item at 8, above the row, just below it (rows 2 to 23), inside the
  // separator at 92 to 106, and past the last button.
  for (POINT p : {POINT{7, 10}, POINT{30, 1}, POINT{30, 24}, POINT{95, 10}, POINT{300, 10}}) {
    Button(t, p.x, p.y, true);
    EXPECT_FALSE(GetCapture()) << p.x << "," << p.y;
    Button(t, p.x, p.y, false);
  }
  EXPECT_TRUE(heard.empty());
}

TEST_F(WindowTest, DisabledButtonReportsOnly) {
  HWND t = MakeToolbar();
  ASSERT_TRUE(t);
  SendMessage(t, QZTB_SETENABLED, 102, 0);
  Click(t, 50, 10);
  EXPECT_EQ((std::vector<Heard>{Point(102), Release(102)}), heard);
  // 0 is the full state byte, so the click left no pressed bit behind. An unknown command would
  // have answered -1.
  EXPECT_EQ(0, SendMessage(t, QZTB_GETSTATE, 102, 0));
}

TEST_F(WindowTest, ParentMayChangeTheToolbarWhileItHears) {
  HWND t = MakeToolbar();
  ASSERT_TRUE(t);
  // The toolbar decides about the command only after the parent has returned from the release
  // notification, so a change made here still counts.
  onCommand = [&](const Heard& h) {
    if (h == Release(100)) SendMessage(t, QZTB_SETENABLED, 100, 0);
  };
  Click(t, 30, 10);
  EXPECT_EQ((std::vector<Heard>{Point(100), Release(100)}), heard);  // disabled: no command
}

// Button 10 toggles alone. Buttons 11 and 12 form a group: checking one clears the other, and a
// click on the member already checked changes nothing and sends no command.
TEST_F(WindowTest, ToggleAndGroupThroughClicks) {
  const BYTE TG = QZTB_STYLE_TOGGLE | QZTB_STYLE_GROUP;
  const ToolbarButton buttons[] = {{0, 10, E, QZTB_STYLE_TOGGLE},
                                   {1, 11, E | QZTB_STATE_CHECKED, TG},
                                   {2, 12, E, TG}};
  HWND t = MakeToolbar(WS_VISIBLE, buttons, 3);  // cells at 8, 31, 54
  ASSERT_TRUE(t);
  Click(t, 10, 10);
  EXPECT_EQ(QZTB_STATE_CHECKED, SendMessage(t, QZTB_GETCHECKED, 10, 0));
  Click(t, 10, 10);
  EXPECT_EQ(0, SendMessage(t, QZTB_GETCHECKED, 10, 0));
  heard.clear();
  Click(t, 60, 10);
  EXPECT_EQ(QZTB_STATE_CHECKED, SendMessage(t, QZTB_GETCHECKED, 12, 0));
  EXPECT_EQ(0, SendMessage(t, QZTB_GETCHECKED, 11, 0));
  EXPECT_EQ(Command(12), heard.back());
  heard.clear();
  Click(t, 60, 10);  // the checked member
  EXPECT_EQ((std::vector<Heard>{Point(12), Release(12)}), heard);
  EXPECT_EQ(QZTB_STATE_CHECKED, SendMessage(t, QZTB_GETCHECKED, 12, 0));
}

TEST_F(WindowTest, DestructionReleasesEverything) {
  int before = platform::LiveGdiObjectCount();
  HWND first = MakeToolbar();
  HWND second = QZWGTB02(parent_, WS_VISIBLE, 121, 11, module_, 5000, kMainButtons, 12);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  Pump();  // paints, so images are loaded
  // The image surface and the dither brush are shared and counted per toolbar. They must outlive
  // the first destruction and go with the last one.
  EXPECT_EQ(2, CurrentDrawingState().surfaceUsers);
  EXPECT_EQ(2, CurrentDrawingState().ditherUsers);
  DestroyWindow(second);
  EXPECT_EQ(1, CurrentDrawingState().surfaceUsers);
  EXPECT_TRUE(CurrentDrawingState().ditherBrush);
  // The surviving toolbar still has its own record.
  EXPECT_NE(0, GetWindowWord(first, 0));
  DestroyWindow(parent_);  // takes the toolbar with it
  // Cleared so that TearDown does not act on the destroyed parent, and no WM_SIZE is forwarded to
  // the destroyed toolbar.
  parent_ = HWND();
  toolbarOfParent = HWND();
  Pump();
  EXPECT_EQ(0, CurrentDrawingState().surfaceUsers);
  EXPECT_EQ(0, CurrentDrawingState().ditherUsers);
  EXPECT_FALSE(CurrentDrawingState().ditherBrush);
  EXPECT_EQ(before, platform::LiveGdiObjectCount());
}

TEST_F(WindowTest, RefusedCreationLeavesNothingBehind) {
  // Fill the drawing-object table, then give back a few entries at a time: the first
  // toolbar needs a handful for its shared drawing resources, and every refused creation
  // must return all it took.
  std::vector<HBRUSH> filler;
  // The count is only an upper bound. The loop ends at the first refused brush, and the check
  // after it confirms that the table is full.
  for (int i = 0; i < 70000; ++i) {
    HBRUSH b = CreateSolidBrush(RGB(1, 1, 1));
    if (!b) break;
    filler.push_back(b);
  }
  ASSERT_FALSE(filler.empty());
  ASSERT_FALSE(CreateSolidBrush(RGB(1, 1, 1)));  // the table is full
  int refused = 0;
  HWND made;
  // Pass n runs with n free entries, from 0 to 8. That holds only if each refused creation gave
  // back what it took, which the checks below confirm.
  for (int freed = 0; freed <= 8 && !made; ++freed) {
    if (freed > 0) {
      DeleteObject(filler.back());
      filler.pop_back();
    }
    int before = platform::LiveGdiObjectCount();
    made = QZWGTB02(parent_, WS_VISIBLE, 120, 11, module_, 5000, kMainButtons, 12);
    if (!made) {
      ++refused;
      EXPECT_EQ(before, platform::LiveGdiObjectCount()) << freed;
      EXPECT_EQ(0, CurrentDrawingState().surfaceUsers) << freed;
      EXPECT_EQ(0, CurrentDrawingState().ditherUsers) << freed;
      EXPECT_FALSE(CurrentDrawingState().ditherBrush) << freed;
      EXPECT_FALSE(CurrentDrawingState().imageSurface) << freed;
    }
  }
  EXPECT_GE(refused, 2);  // at least: nothing free, and room for only part of it
  ASSERT_TRUE(made);
  EXPECT_EQ(1, CurrentDrawingState().surfaceUsers);
  EXPECT_EQ(1, CurrentDrawingState().ditherUsers);
  DestroyWindow(made);
  for (HBRUSH b : filler) DeleteObject(b);
  // Back to the count from SetUp once the toolbar and all filler brushes are gone.
  EXPECT_EQ(gdiBaseline_, platform::LiveGdiObjectCount());
}

TEST_F(WindowTest, WindowSystemStartedOverAfterLoad) {
  // A window system started over after the library was loaded may have forgotten the
  // class registered at load; creating a toolbar still works.
  DestroyWindow(parent_);
  platform::ShutdownWindowSystem();
  ASSERT_TRUE(platform::InitWindowSystem(640, 480));
  WNDCLASS wc{};
  WNDCLASS parentClass{};
  parentClass.lpfnWndProc = ParentProc;
  parentClass.lpszClassName = "ToolbarTestParent";
  ASSERT_TRUE(RegisterClass(&parentClass));
  parent_ = CreateWindow("ToolbarTestParent", "again", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                         300, 100, HWND(), HMENU(), HINSTANCE(), nullptr);
  ASSERT_TRUE(parent_);
  // Nothing here registers the toolbar class again, so creation has to see to it itself. The class
  // lookup below confirms that it did.
  HWND t = MakeToolbar();
  EXPECT_TRUE(t);
  EXPECT_TRUE(GetClassInfo(LibraryInstance(), "QZWGTB", &wc));
  EXPECT_EQ(&QZWGTB01, wc.lpfnWndProc);
}

}  // namespace
