// Classes, window words and longs, properties, texts, colours, metrics and the listing.
#include <cstring>

#include "user_test_support.h"

namespace usertest {
namespace {

// Each test calls the public window functions on a window system that the fixture builds afresh at
// 640x480 and tears down afterwards. Helper-made windows use LoggingProc, so a call travels
// through the window procedure into the shared log, and Messages picks entries out of it in
// arrival order. Some tests compare stored values through get and set pairs, others check the
// message log, the text of the window listing or what the display recorded. The rectangle tests
// are plain arithmetic and need no window.
TEST_F(WindowTest, ClassesRegisterOnceAndReportTheirInfo) {
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = LoggingProc;
  wc.cbWndExtra = 2;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
  // A class brush can be a colour index plus one, which keeps colour index 0 distinct from a null
  // brush.
  wc.hbrBackground = HBRUSH(WORD(COLOR_BTNFACE + 1));
  wc.lpszClassName = "QZWGSTAT";
  EXPECT_TRUE(RegisterClass(&wc));
  // The same name under the same instance is already taken, so the second registration returns 0.
  EXPECT_FALSE(RegisterClass(&wc));
  WNDCLASS got{};
  // The null instance does not match the registering one, so this lookup succeeds through
  // CS_GLOBALCLASS.
  EXPECT_TRUE(GetClassInfo(HINSTANCE(), "qzwgstat", &got));  // names ignore case
  EXPECT_EQ(got.style, wc.style);
  EXPECT_EQ(got.cbWndExtra, 2);
  EXPECT_EQ(WORD(got.hCursor), WORD(wc.hCursor));
  EXPECT_NE(WORD(got.hCursor), 0);
  EXPECT_FALSE(GetClassInfo(instance, "Nope", &got));
  HWND w = TopLevel(WS_OVERLAPPED, 0, 0, 10, 10, "QZWGSTAT");
  char name[16];
  // The count leaves out the terminating NUL.
  EXPECT_EQ(GetClassName(w, name, sizeof name), 8);
  EXPECT_STREQ(name, "QZWGSTAT");
  EXPECT_EQ(GetClassWord(w, GCW_HBRBACKGROUND), COLOR_BTNFACE + 1);
  EXPECT_FALSE(UnregisterClass("QZWGSTAT", instance));  // still in use
  DestroyWindow(w);
  // Destroying the window removed the last record that held the class, so it can go now.
  EXPECT_TRUE(UnregisterClass("QZWGSTAT", instance));
}

TEST_F(WindowTest, WindowWordsLongsAndExtraBytes) {
  // Six extra bytes hold a word at offsets 0 and 1 and a long at offsets 2 to 5.
  Register("Extra", 0, 0, 6);
  HWND w = CreateWindow("Extra", "", WS_OVERLAPPED | WS_BORDER, 0, 0, 10, 10, HWND(), HMENU(),
                        instance, nullptr);
  EXPECT_EQ(GetWindowWord(w, 0), 0);  // extra bytes start zeroed
  EXPECT_EQ(SetWindowWord(w, 0, 0x1234), 0);
  EXPECT_EQ(GetWindowWord(w, 0), 0x1234);
  SetWindowLong(w, 2, 0x0A0B0C0D);
  EXPECT_EQ(GetWindowLong(w, 2), 0x0A0B0C0D);
  EXPECT_EQ(GetWindowWord(w, 0), 0x1234);
  // A word at 5 needs bytes 5 and 6, but the last valid offset is 5, so the read gives 0.
  EXPECT_EQ(GetWindowWord(w, 5), 0);  // beyond the extra bytes
  // A long at 4 would need eight bytes. Nothing is written, not even the two bytes that exist, as
  // the next check shows.
  EXPECT_EQ(SetWindowLong(w, 4, 1), 0);
  EXPECT_EQ(GetWindowLong(w, 2), 0x0A0B0C0D);
  DWORD style = DWORD(GetWindowLong(w, GWL_STYLE));
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. The window was created with the first
  // alone, so the whole mask must be compared.
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);  // an overlapped window always has a caption
  SetWindowLong(w, GWL_STYLE, LONG(style | WS_VSCROLL));
  EXPECT_EQ(DWORD(GetWindowLong(w, GWL_STYLE)) & WS_VSCROLL, WS_VSCROLL);
  EXPECT_EQ(GetWindowWord(w, GWW_HINSTANCE), WORD(instance));
  EXPECT_EQ(GetWindowProc(w), LoggingProc);
  HWND c = Child(w, 12, 0, 0, 5, 5);
  // The setter returns the previous value, here the id given at creation.
  EXPECT_EQ(SetWindowWord(c, GWW_ID, 99), 12);
  EXPECT_EQ(GetWindowWord(c, GWW_ID), 99);
  EXPECT_EQ(GetWindowWord(c, GWW_HWNDPARENT), WORD(w));
  EXPECT_TRUE(IsChild(w, c));
  EXPECT_FALSE(IsChild(c, w));
  EXPECT_EQ(GetWindow(w, GW_CHILD), c);
}

TEST_F(WindowTest, PropertiesAreNamedCaseInsensitively) {
  HWND w = TopLevel();
  EXPECT_TRUE(SetProp(w, "Data", 0x4242));
  EXPECT_EQ(GetProp(w, "DATA"), 0x4242);
  // A name differing only in case overwrites the same entry, so the single removal below leaves
  // nothing behind.
  EXPECT_TRUE(SetProp(w, "data", 7));
  EXPECT_EQ(GetProp(w, "Data"), 7);
  EXPECT_EQ(RemoveProp(w, "Data"), 7);
  EXPECT_EQ(GetProp(w, "Data"), 0);
  EXPECT_EQ(RemoveProp(w, "Data"), 0);
  // Handles go up in steps of two from 0x0020, so the odd 0x7777 names no window.
  EXPECT_FALSE(SetProp(HWND(WORD(0x7777)), "x", 1));
}

TEST_F(WindowTest, WindowTextsGoThroughMessages) {
  HWND w = TopLevel();
  char buf[8];
  EXPECT_EQ(GetWindowText(w, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "Top");
  SetWindowText(w, "TavenNote");
  EXPECT_EQ(GetWindowTextLength(w), 9);
  // Eight bytes leave room for seven characters and the NUL.
  EXPECT_EQ(GetWindowText(w, buf, sizeof buf), 7);  // truncated, NUL kept
  EXPECT_STREQ(buf, "TavenNo");
  // The result follows the order of the calls above, not the order of the filter list.
  EXPECT_EQ(Messages(w, {WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH}),
            (std::vector<UINT>{WM_GETTEXT, WM_SETTEXT, WM_GETTEXTLENGTH, WM_GETTEXT}));
  EXPECT_EQ(FindWindow("LogWindow", "TavenNote"), w);
  EXPECT_FALSE(FindWindow("LogWindow", "Other"));
}

TEST_F(WindowTest, DefaultColoursMetricsAndColourChanges) {
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(128, 128, 128));
  EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), RGB(0, 0, 128));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 20);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
  HWND a = TopLevel();
  HWND child = Child(a, 1, 0, 0, 5, 5);
  int index = COLOR_BTNFACE;
  COLORREF colour = RGB(1, 2, 3);
  // Dropping the creation messages leaves just what SetSysColors causes.
  Log().clear();
  SetSysColors(1, &index, &colour);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), colour);
  // No message loop runs before this check, so the message must arrive before SetSysColors
  // returns.
  EXPECT_EQ(Messages(a, {WM_SYSCOLORCHANGE}).size(), 1u);
  EXPECT_TRUE(Messages(child, {WM_SYSCOLORCHANGE}).empty());  // top-level windows only
  DWORD units = GetDialogBaseUnits();
  EXPECT_GT(LOWORD(units), 4);
  EXPECT_GT(HIWORD(units), 10);
}

TEST_F(WindowTest, ListingDescribesEveryWindowDepthFirst) {
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200);
  SetWindowText(top, "Say \"hi\"");
  HWND child = Child(top, 5013, 0, 0, 50, 40, WS_BORDER);
  EnableWindow(child, FALSE);
  std::string text = platform::DescribeWindows();
  char expected[256];
  // The listing uses screen coordinates with right and bottom edges: 10+300=310 and 20+200=220.
  // The child sits at 0,0 of a client area that starts at 14,43, so it ends at 14+50=64 and
  // 43+40=83.
  snprintf(expected, sizeof expected,
           "0x%04X LogWindow 0 \"Say \\\"hi\\\"\" 10,20,310,220 visible enabled STYLE=0x%08X "
           "PARENT=0x0000\n"
           "0x%04X LogWindow 5013 \"\" 14,43,64,83 visible disabled STYLE=0x%08X PARENT=0x%04X\n",
           WORD(top), unsigned(GetWindowLong(top, GWL_STYLE)), WORD(child),
           unsigned(GetWindowLong(child, GWL_STYLE)), WORD(top));
  EXPECT_EQ(text, expected);
}

// Every window stays on one line of the listing, whatever its text holds.
TEST_F(WindowTest, ListingEscapesLineBreaksAndTabs) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  // The quoted forms hold visible backslash sequences, and the closing quote keeps a trailing
  // space recognisable.
  const Case cases[] = {{"two\r\nlines", "\"two\\r\\nlines\""},
                        {"a\tb", "\"a\\tb\""},
                        {"back\\slash \"q\"", "\"back\\\\slash \\\"q\\\"\""},
                        {"trailing ", "\"trailing \""}};
  HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200);
  for (const Case& c : cases) {
    SetWindowText(top, c.text);
    const std::string listing = platform::DescribeWindows();
    // One window gives one line, so the only newline allowed is the one that ends it.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1) << c.text;
    EXPECT_NE(listing.find(std::string(" ") + c.quoted + " "), std::string::npos) << listing;
    EXPECT_EQ(platform::QuotedListingText(c.text), c.quoted);
  }
}

TEST_F(WindowTest, MessageBeepReachesTheDisplay) {
  MessageBeep(0x30);
  ASSERT_EQ(display.beeps.size(), 1u);
  EXPECT_EQ(display.beeps[0], 0x30);
  // The event line prints the type in decimal: 0x30 is 48.
  EXPECT_EQ(display.events.back(), "beep 48");
}

TEST_F(WindowTest, RectangleHelpers) {
  RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, r;
  EXPECT_TRUE(IntersectRect(&r, &a, &b));
  RECT expected{5, 5, 10, 10};
  EXPECT_TRUE(EqualRect(&r, &expected));
  RECT far{30, 30, 40, 40};
  EXPECT_FALSE(IntersectRect(&r, &a, &far));
  // A failed intersection empties the result instead of leaving the earlier 5,5,10,10 in it.
  EXPECT_TRUE(IsRectEmpty(&r));
  UnionRect(&r, &a, &b);
  EXPECT_EQ(r.right, 20);
  EXPECT_TRUE(PtInRect(&a, POINT{9, 9}));
  // The right and bottom edges lie outside the rectangle, so 9 is in and 10 is out.
  EXPECT_FALSE(PtInRect(&a, POINT{10, 5}));
  // Each side moves outwards: left 0-2=-2, bottom 10+3=13. The offset below then gives left -2+2=0
  // and top -3-3=-6.
  InflateRect(&a, 2, 3);
  EXPECT_EQ(a.left, -2);
  EXPECT_EQ(a.bottom, 13);
  OffsetRect(&a, 2, -3);
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.top, -6);
}

}  // namespace
}  // namespace usertest
