// The status bar as the program uses it: through its exports, on a real window system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../platform/gdi/surface.h"
#include "../../platform/user/display_link.h"
#include "qzwgstat.h"

namespace {

// These are surface pixels, 0x00RRGGBB, as BarPixel reads them back. A COLORREF keeps red in its
// low byte, so the tests send other colours through PixelFromColor before comparing.
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kGray = 0x00808080;
constexpr uint32_t kLightGray = 0x00C0C0C0;

// Shows nothing; a wait for input ends the loop.
class QuietDisplay : public platform::DisplayBackend {
 public:
  // Posting a quit message gives a blocking message loop something to return with, so a test
  // cannot hang waiting for input that will not come.
  void WaitForEvents(std::optional<DWORD>) override { PostQuitMessage(0); }
  void Present(const RECT&) override {}
  void Beep(UINT) override {}
};

// Every message goes to the default handling, so the parent never tells its bar about a size
// change. A test that moves the parent has to call QZSTATUSSIZE itself.
LRESULT ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// One field as a test writes it down. The width counts characters of 7 pixels, and 0 marks the
// field that stretches over what the others leave. Init adds black as the text colour.
struct FieldSpec {
  int line;
  int width;
  WORD style;
  const char* text;
  COLORREF back;
};

// Each test gets its own window system, parent window and class registration. The usual path is
// Init or ProgramBar to make a bar, Pump to let it paint, then BarPixel or Ink to read the result
// from the screen.
class StatusWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::InitWindowSystem(640, 480));
    platform::UseVirtualClock();
    platform::SetDisplayBackend(&display_);
    WNDCLASS wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = HINSTANCE(WORD(0x0100));
    // A white parent keeps the light gray of the bar's own class brush distinguishable from the
    // parent's background.
    wc.hbrBackground = HBRUSH(WORD(GetStockObject(WHITE_BRUSH)));
    wc.lpszClassName = "StatusTestParent";
    ASSERT_NE(RegisterClass(&wc), 0);
    parent_ = MakeParent(20, 30, 600, 200);
  }
  void TearDown() override {
    // The window system goes down first, while the backend it was given still exists. The pointer
    // is then cleared because display_ dies with the fixture.
    platform::ShutdownWindowSystem();
    platform::SetDisplayBackend(nullptr);
  }

  // WS_POPUP without a border makes the client area equal the window rectangle, so the expected
  // bar positions follow directly from x, y, w and h.
  HWND MakeParent(int x, int y, int w, int h) {
    HWND p = CreateWindow("StatusTestParent", "", WS_POPUP | WS_VISIBLE, x, y, w, h, HWND(),
                          HMENU(), HINSTANCE(WORD(0x0100)), nullptr);
    EXPECT_TRUE(p);
    return p;
  }

  // Builds the init block from the specs, calls QZSTATUSINIT and returns its result code. The bar
  // argument is overwritten on failure too, with whatever the block then holds; it starts as a
  // null handle. textSize is the bytes kept per field, terminator included.
  int Init(HWND parent, const std::vector<FieldSpec>& specs, int lines, int textSize, HWND& bar) {
    // The array is a member, so the pointer put in the init block stays valid after this call,
    // until the next Init rebuilds it.
    fields_.clear();
    for (const FieldSpec& s : specs)
      fields_.push_back(StatusFieldInit{s.style, int16_t(s.line), int16_t(s.width), s.text,
                                        RGB(0, 0, 0), s.back});
    StatusBarInit init{1, int16_t(lines), int16_t(specs.size()), int16_t(textSize), HWND(),
                       fields_.data()};
    int result = QZSTATUSINIT(parent, &init);
    bar = init.barWindow;
    return result;
  }

  // The program's bar: a raised one-character field, the sunken stretching text field,
  // and a flat one-character field.
  HWND ProgramBar(HWND parent) {
    HWND bar;
    EXPECT_EQ(Init(parent,
                   {{1, 1, QZST_FRAME_RAISED, nullptr, RGB(192, 192, 192)},
                    {1, 0, QZST_FRAME_SUNKEN | QZST_ALIGN_LEFT, "Ready", RGB(255, 255, 224)},
                    {1, 1, QZST_FRAME_FLAT, nullptr, RGB(0, 0, 255)}},
                   1, 64, bar),
              QZST_OK);
    return bar;
  }

  // Handles messages until the queue is empty and returns how many there were. A window that never
  // validates its update region gets WM_PAINT again and again; the cap of 1000 ends that loop, and
  // a result of 1000 gives it away.
  int Pump() {
    MSG msg;
    int n = 0;
    while (n < 1000 && PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
      ++n;
    }
    return n;
  }

  // A pixel of the bar's client area, read from the screen.
  uint32_t BarPixel(HWND bar, int x, int y) {
    POINT p{x, y};
    ClientToScreen(bar, &p);
    // The stride counts pixels, not bytes, and may differ from the width, so rows are stepped by
    // it.
    auto& s = platform::Screen();
    return s.pixels[p.y * s.stride + p.x];
  }

  // Pixels of the rectangle that are not `fill`.
  int Ink(HWND bar, const RECT& r, uint32_t fill) {
    // Right and bottom are exclusive, as in any RECT. Each comparison adds 0 or 1.
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += BarPixel(bar, x, y) != fill;
    return n;
  }

  QuietDisplay display_;
  HWND parent_;
  std::vector<StatusFieldInit> fields_;
};

TEST_F(StatusWindowTest, InitPlacesTheBarAtTheBottom) {
  HWND bar = ProgramBar(parent_);
  ASSERT_TRUE(bar);
  RECT r{};
  GetWindowRect(bar, &r);
  EXPECT_EQ(r.left, 20);
  // 30 + 200 is the parent's bottom edge, 230; one line of 24 pixels puts the top at 206.
  EXPECT_EQ(r.top, 30 + 200 - 24);
  EXPECT_EQ(r.right, 620);
  EXPECT_EQ(r.bottom, 230);
  EXPECT_EQ(QZSTATUSGETSIZE(bar), 24);
  EXPECT_EQ(GetParent(bar), parent_);
  char name[32] = {};
  GetClassName(bar, name, sizeof name);
  EXPECT_STREQ(name, "QZWGSTAT");
  DWORD style = DWORD(GetWindowLong(bar, GWL_STYLE));
  DWORD wanted = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  EXPECT_EQ(style & wanted, wanted);
  // Word 0 ties the window to its state. ResultCodeTest makes a window with 0 there, and the
  // exports answer it as one that has no bar.
  EXPECT_NE(GetWindowWord(bar, 0), 0);
  char text[64];
  EXPECT_EQ(QZSTATUSGETTEXT(bar, 1, text, sizeof text), QZST_OK);
  EXPECT_STREQ(text, "Ready");
  EXPECT_EQ(QZSTATUSTERM(bar), QZST_OK);
}

TEST_F(StatusWindowTest, PaintsFieldsThenTheBorder) {
  HWND bar = ProgramBar(parent_);
  // The bar paints when its WM_PAINT is dispatched, so the pixels are only meaningful after the
  // queue has been drained.
  Pump();
  // The border, raised, over everything.
  for (int x = 0; x <= 598; ++x) ASSERT_EQ(BarPixel(bar, x, 0), kWhite) << x;
  // The loops split the corners between them: column 0 is white down to row 23, so the gray bottom
  // row starts at column 1, and column 599 is gray from row 0, so the white top row ends at 598.
  for (int y = 0; y <= 23; ++y) ASSERT_EQ(BarPixel(bar, 0, y), kWhite) << y;
  for (int y = 0; y <= 22; ++y) ASSERT_EQ(BarPixel(bar, 599, y), kGray) << y;
  for (int x = 1; x <= 599; ++x) ASSERT_EQ(BarPixel(bar, x, 23), kGray) << x;
  // Between the fields and the border: the class brush.
  EXPECT_EQ(BarPixel(bar, 300, 1), kLightGray);
  EXPECT_EQ(BarPixel(bar, 300, 22), kLightGray);
  // Field 1, sunken: fill rows 4..20 from column 8 to 592, frame rows 3 and 21.
  uint32_t fill1 = platform::PixelFromColor(RGB(255, 255, 224));
  EXPECT_EQ(BarPixel(bar, 500, 4), fill1);
  // The last fill pixel. The field runs from x 8 to field 2 at 594, so it is 586 wide; the fill
  // ends at 8 + 586 - 2 = 592 and the right frame takes column 593.
  EXPECT_EQ(BarPixel(bar, 592, 20), fill1);
  EXPECT_EQ(BarPixel(bar, 500, 3), kGray);
  // Column 7 is shared: field 0's right frame (1 + 7 - 1) and field 1's left frame (8 - 1) both
  // fall on it. Raised right and sunken left are both gray, so this pixel says nothing about paint
  // order.
  EXPECT_EQ(BarPixel(bar, 7, 12), kGray);
  EXPECT_EQ(BarPixel(bar, 593, 12), kWhite);
  EXPECT_EQ(BarPixel(bar, 500, 21), kWhite);
  // Its left-aligned text is there.
  EXPECT_GT(Ink(bar, RECT{9, 4, 60, 21}, fill1), 10);
  // Field 0, raised, at x 1, 7 wide: frame column 0 is the border's, the right one gray.
  EXPECT_EQ(BarPixel(bar, 1, 3), kWhite);
  EXPECT_EQ(BarPixel(bar, 7, 2), kLightGray);
  // Field 2, flat, at x 594: fill only, up to the border's column.
  uint32_t fill2 = platform::PixelFromColor(RGB(0, 0, 255));
  EXPECT_EQ(BarPixel(bar, 594, 4), fill2);
  // The fill of field 2 reaches 594 + 7 - 2 = 599, but the border is painted later and takes that
  // column, which leaves 598 as the last one visible.
  EXPECT_EQ(BarPixel(bar, 598, 20), fill2);
  EXPECT_EQ(BarPixel(bar, 596, 3), kLightGray);
  EXPECT_EQ(BarPixel(bar, 596, 21), kLightGray);
  QZSTATUSTERM(bar);
}

TEST_F(StatusWindowTest, SetCallsPaintTheirFieldAtOnce) {
  HWND bar = ProgramBar(parent_);
  Pump();
  uint32_t fill1 = platform::PixelFromColor(RGB(255, 255, 224));
  // This lies inside field 1's fill, clear of its frame, so any pixel that differs from the fill
  // must be text.
  RECT text{9, 4, 590, 21};
  ASSERT_EQ(QZSTATUSSETTEXT(bar, 1, ""), QZST_OK);
  EXPECT_EQ(Ink(bar, text, fill1), 0);  // cleared before any message is handled
  ASSERT_EQ(QZSTATUSSETTEXT(bar, 1, "Opens the selected message"), QZST_OK);
  EXPECT_GT(Ink(bar, text, fill1), 30);
  ASSERT_EQ(QZSTATUSSETCOLOR(bar, 1, RGB(0, 0, 0), RGB(0, 255, 0)), QZST_OK);
  // Column 580 is far to the right of the left-aligned text, so it shows the new background and
  // not a glyph.
  EXPECT_EQ(BarPixel(bar, 580, 10), 0x0000FF00u);
  ASSERT_EQ(QZSTATUSSETLONG(bar, 1, 2147483647), QZST_OK);
  char buffer[16];
  EXPECT_EQ(QZSTATUSGETTEXT(bar, 1, buffer, sizeof buffer), QZST_OK);
  EXPECT_STREQ(buffer, "2147483647");
  // A failed set paints nothing.
  std::vector<uint32_t> before(platform::Screen().pixels,
                               platform::Screen().pixels + 640 * 480);
  // The bar was made with 64 bytes per field, terminator included, so 63 characters is the longest
  // text that fits.
  EXPECT_EQ(QZSTATUSSETTEXT(bar, 1, std::string(64, 'x').c_str()), QZST_TEXT_TOO_LONG);
  EXPECT_EQ(QZSTATUSSETCOLOR(bar, 3, 0, 0), QZST_BAD_INDEX);
  EXPECT_EQ(std::memcmp(before.data(), platform::Screen().pixels, before.size() * 4), 0);
  QZSTATUSTERM(bar);
}

// Numbers are kept as the field's text, so these checks set one form and read the other, at the
// limits of each integer type.
TEST_F(StatusWindowTest, NumbersThroughTheExports) {
  HWND bar = ProgramBar(parent_);
  char buffer[16];
  ASSERT_EQ(QZSTATUSSETINT(bar, 0, -32768), QZST_OK);
  ASSERT_EQ(QZSTATUSGETTEXT(bar, 0, buffer, sizeof buffer), QZST_OK);
  EXPECT_STREQ(buffer, "-32768");
  // Reading skips leading blanks, takes the sign and stops at the first character that is not a
  // digit.
  ASSERT_EQ(QZSTATUSSETTEXT(bar, 0, " \t-12abc"), QZST_OK);
  int16_t small = 0;
  int32_t large = 0;
  EXPECT_EQ(QZSTATUSGETINT(bar, 0, &small), QZST_OK);
  EXPECT_EQ(small, -12);
  ASSERT_EQ(QZSTATUSSETTEXT(bar, 0, "+2147483648"), QZST_OK);
  EXPECT_EQ(QZSTATUSGETLONG(bar, 0, &large), QZST_OK);
  // The value wraps to 32 bits: 2147483648 - 4294967296 = -2147483648.
  EXPECT_EQ(large, INT32_MIN);
  ASSERT_EQ(QZSTATUSSETTEXT(bar, 0, "40000"), QZST_OK);
  EXPECT_EQ(QZSTATUSGETINT(bar, 0, &small), QZST_OK);
  // Only the low 16 bits are kept: 40000 - 65536 = -25536.
  EXPECT_EQ(small, -25536);
  ASSERT_EQ(QZSTATUSSETTEXT(bar, 0, "letters"), QZST_OK);
  EXPECT_EQ(QZSTATUSGETINT(bar, 0, &small), QZST_OK);
  // The variable still held -25536 from the read before, so 0 shows that text without digits is
  // stored as 0 and not skipped.
  EXPECT_EQ(small, 0);
  QZSTATUSTERM(bar);
}

// ---- result codes of every export ----

enum class Target { Null, WithoutState, OtherClass, Destroyed, Bar };

// One call and its expected answer. The Call functions below give every export the same signature,
// so one table can drive them all; those without an index ignore it.
struct CodeCase {
  const char* name;
  Target target;
  int index;
  int (*call)(HWND bar, int index);
  int expected;
};

int CallSetColor(HWND b, int i) { return QZSTATUSSETCOLOR(b, int16_t(i), 1, 2); }
// The output variables start at 7. If a failing call has changed them the wrapper answers -1,
// which no case expects, so the test fails.
int CallGetColor(HWND b, int i) {
  COLORREF t = 7, k = 7;
  int r = QZSTATUSGETCOLOR(b, int16_t(i), &t, &k);
  return (r != 0 && (t != 7 || k != 7)) ? -1 : r;  // a failure writes nothing
}
int CallSetText(HWND b, int i) { return QZSTATUSSETTEXT(b, int16_t(i), "abc"); }
int CallSetLongText(HWND b, int i) { return QZSTATUSSETTEXT(b, int16_t(i), std::string(8, 'x').c_str()); }
int CallGetText(HWND b, int i) {
  char buffer[8] = "unset";
  int r = QZSTATUSGETTEXT(b, int16_t(i), buffer, sizeof buffer);
  return (r != 0 && std::strcmp(buffer, "unset") != 0) ? -1 : r;
}
int CallSetInt(HWND b, int i) { return QZSTATUSSETINT(b, int16_t(i), 5); }
int CallGetInt(HWND b, int i) {
  int16_t v = 99;
  int r = QZSTATUSGETINT(b, int16_t(i), &v);
  // The return code alone is not enough here: with a bad index the call still answers 0, so the
  // index is checked against the two fields ResultCodeTest makes.
  bool untouched = r != 0 || i < 0 || i >= 2;  // a failure or a bad index writes nothing
  return (untouched && v != 99) ? -1 : r;
}
int CallSetLong(HWND b, int i) { return QZSTATUSSETLONG(b, int16_t(i), 5); }
int CallGetLong(HWND b, int i) {
  int32_t v = 99;
  int r = QZSTATUSGETLONG(b, int16_t(i), &v);
  bool untouched = r != 0 || i < 0 || i >= 2;
  return (untouched && v != 99) ? -1 : r;
}
int CallSize(HWND b, int) { return QZSTATUSSIZE(b); }
int CallGetSize(HWND b, int) { return QZSTATUSGETSIZE(b); }
int CallTerm(HWND b, int) { return QZSTATUSTERM(b); }

class ResultCodeTest : public StatusWindowTest, public testing::WithParamInterface<CodeCase> {};

TEST_P(ResultCodeTest, Answers) {
  const CodeCase& c = GetParam();
  // A bar of two fields with 8-byte texts, so "xxxxxxxx" is one character too long.
  HWND bar;
  ASSERT_EQ(Init(parent_, {{1, 4, 0, nullptr, 0}, {1, 0, 0, nullptr, 0}}, 1, 8, bar), QZST_OK);
  HWND target;
  switch (c.target) {
    case Target::Null: target = HWND(); break;
    case Target::WithoutState:
      // A window of the class made without QZSTATUSINIT: its word 0 is 0.
      target = CreateWindow("QZWGSTAT", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, parent_, HMENU(),
                            HINSTANCE(), nullptr);
      ASSERT_TRUE(target);
      ASSERT_EQ(GetWindowWord(target, 0), 0);
      break;
    case Target::OtherClass: target = parent_; break;
    case Target::Destroyed: {
      // This second bar is made and terminated only to obtain a handle that was once valid. The
      // first bar stays alive meanwhile.
      HWND other;
      ASSERT_EQ(Init(parent_, {{1, 1, 0, nullptr, 0}}, 1, 8, other), QZST_OK);
      ASSERT_EQ(QZSTATUSTERM(other), QZST_OK);
      target = other;
      break;
    }
    default: target = bar;
  }
  EXPECT_EQ(c.call(target, c.index), c.expected);
  if (c.target == Target::WithoutState) {
    EXPECT_LT(Pump(), 1000);  // its paint is answered and does not come back
  }
  // The Term case on the bar itself has already destroyed it.
  if (IsWindow(bar)) QZSTATUSTERM(bar);
}

// Crosses every export with the four targets that have no bar state, then each one that takes an
// index with three bad indices, then adds the successes. The table shows the order of the checks:
// SetLongText answers 1 without state but 7 for a bad index, so state is checked first, then
// length, then index.
std::vector<CodeCase> AllCodes() {
  struct Export {
    const char* name;
    int (*call)(HWND, int);
    int noState;
    int badIndex;  // -2: takes no index
  };
  const Export exports[] = {
      {"SetColor", CallSetColor, 1, 6}, {"GetColor", CallGetColor, 1, 6},
      {"SetText", CallSetText, 1, 6},   {"SetLongText", CallSetLongText, 1, 7},
      {"GetText", CallGetText, 1, 6},   {"SetInt", CallSetInt, 1, 6},
      {"GetInt", CallGetInt, 1, 0},     {"SetLong", CallSetLong, 1, 6},
      {"GetLong", CallGetLong, 1, 0},   {"Size", CallSize, 0, -2},
      {"GetSize", CallGetSize, 0, -2},  {"Term", CallTerm, 5, -2},
  };
  std::vector<CodeCase> cases;
  for (const Export& e : exports) {
    for (Target t : {Target::Null, Target::WithoutState, Target::OtherClass, Target::Destroyed})
      cases.push_back(CodeCase{e.name, t, 0, e.call, e.noState});
    if (e.badIndex != -2) {
      // The bar has fields 0 and 1, so 2 is the first index past the end; the others are a
      // negative one and the largest 16-bit value.
      for (int index : {2, -1, 32767})
        cases.push_back(CodeCase{e.name, Target::Bar, index, e.call, e.badIndex});
    }
  }
  // Success on a good index.
  for (const Export& e : exports) {
    // Its text never fits, so it cannot succeed. Its case is added after the loop, and a second
    // one here would also repeat the test name, which googletest does not accept.
    if (std::string(e.name) == "SetLongText") continue;
    int ok = std::string(e.name) == "GetSize" ? 24 : 0;
    cases.push_back(CodeCase{e.name, Target::Bar, 1, e.call, ok});
  }
  // Overlong text at a valid index.
  cases.push_back(CodeCase{"SetLongText", Target::Bar, 1, CallSetLongText, 7});
  return cases;
}

// googletest finds this by argument lookup when it prints a parameter, so it has to stay in the
// namespace of CodeCase.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name << " index " << c.index; }

std::string CodeName(const testing::TestParamInfo<CodeCase>& info) {
  // Indexed by the enum's value, so the order must match Target.
  static const char* targets[] = {"Null", "WithoutState", "OtherClass", "Destroyed", "Bar"};
  // Test names may hold only letters, digits and underscores, so -1 becomes M1.
  std::string index = info.param.index < 0 ? "M" + std::to_string(-info.param.index)
                                           : std::to_string(info.param.index);
  return std::string(info.param.name) + "_" + targets[int(info.param.target)] + "_" + index;
}

INSTANTIATE_TEST_SUITE_P(Exports, ResultCodeTest, testing::ValuesIn(AllCodes()), CodeName);

// ---- sizes, limits, lifetime ----

TEST_F(StatusWindowTest, SizeRefitsTheBarAndRelaysItsFields) {
  HWND bar = ProgramBar(parent_);
  Pump();
  // Only the parent changes here; the bar follows on the QZSTATUSSIZE call.
  MoveWindow(parent_, 20, 30, 400, 150, TRUE);
  EXPECT_EQ(QZSTATUSSIZE(bar), QZST_OK);
  Pump();
  RECT r{};
  GetWindowRect(bar, &r);
  EXPECT_EQ(r.top, 30 + 150 - 24);
  EXPECT_EQ(r.right - r.left, 400);
  // Field 2 now at x 394, the border's gray column at 399.
  uint32_t fill2 = platform::PixelFromColor(RGB(0, 0, 255));
  // The last field is set from the right edge: 400 - 7 + 1 = 394, so the stretching field's right
  // frame moves to 393.
  EXPECT_EQ(BarPixel(bar, 394, 10), fill2);
  EXPECT_EQ(BarPixel(bar, 393, 10), kWhite);  // field 1's right frame column
  for (int y = 0; y <= 22; ++y) ASSERT_EQ(BarPixel(bar, 399, y), kGray) << y;
  QZSTATUSTERM(bar);
}

TEST_F(StatusWindowTest, TextOfAnInvisibleStretchingFieldIsKeptButNotShown) {
  HWND narrow = MakeParent(20, 300, 100, 80);  // fixed widths 2 x 70 exceed 100 pixels
  HWND bar;
  ASSERT_EQ(Init(narrow,
                 {{1, 10, QZST_FRAME_SUNKEN, nullptr, RGB(255, 255, 255)},
                  {1, 0, QZST_FRAME_SUNKEN | QZST_ALIGN_LEFT, nullptr, RGB(255, 0, 0)},
                  {1, 10, QZST_FRAME_SUNKEN, nullptr, RGB(255, 255, 255)}},
                 1, 32, bar),
            QZST_OK);
  Pump();
  std::vector<uint32_t> before(platform::Screen().pixels, platform::Screen().pixels + 640 * 480);
  // The calls succeed and store their values although the field has no room, and the screen must
  // stay the same byte for byte.
  EXPECT_EQ(QZSTATUSSETTEXT(bar, 1, "hidden"), QZST_OK);
  EXPECT_EQ(QZSTATUSSETCOLOR(bar, 1, RGB(0, 0, 0), RGB(0, 255, 0)), QZST_OK);
  EXPECT_EQ(std::memcmp(before.data(), platform::Screen().pixels, before.size() * 4), 0);
  char text[32];
  EXPECT_EQ(QZSTATUSGETTEXT(bar, 1, text, sizeof text), QZST_OK);
  EXPECT_STREQ(text, "hidden");
  // Field 2 keeps its first-pass place at x 71, right after field 0.
  EXPECT_EQ(BarPixel(bar, 71, 10), kWhite);
  // Field 0's right frame, white when sunken, also falls on column 70 (1 + 70 - 1). Gray here
  // means field 2 was painted after it.
  EXPECT_EQ(BarPixel(bar, 70, 10), kGray);  // field 2's sunken left edge over field 0's fill end
  QZSTATUSTERM(bar);
}

TEST_F(StatusWindowTest, TextBlockOver32767BytesCreatesNoWindow) {
  std::vector<FieldSpec> specs(2, FieldSpec{1, 1, 0, nullptr, 0});
  HWND bar(WORD(1234));
  // Two fields of 16384 bytes need 32768, one more than the limit; with 16383 each the block is
  // 32766 and fits.
  EXPECT_EQ(Init(parent_, specs, 1, 16384, bar), QZST_NO_TEXT_BLOCK);
  EXPECT_FALSE(GetWindow(parent_, GW_CHILD));
  EXPECT_EQ(Init(parent_, specs, 1, 16383, bar), QZST_OK);
  EXPECT_TRUE(GetWindow(parent_, GW_CHILD));
  QZSTATUSTERM(bar);
}

TEST_F(StatusWindowTest, TermDestroysTheBar) {
  HWND bar = ProgramBar(parent_);
  EXPECT_EQ(QZSTATUSTERM(bar), QZST_OK);
  EXPECT_FALSE(IsWindow(bar));
  EXPECT_FALSE(GetWindow(parent_, GW_CHILD));
  // The stale handle is answered with a result code, and the size of a bar that is gone is 0.
  EXPECT_EQ(QZSTATUSTERM(bar), QZST_TERM_NO_STATE);
  EXPECT_EQ(QZSTATUSGETSIZE(bar), 0);
}

// WEP is exported under its name and is the library's own: it deletes the status font
// (once) and answers 1; the class stays, so a bar can still be made and painted.
TEST_F(StatusWindowTest, WepDeletesTheFontAndLeavesTheClass) {
  using Exit = int (*)(int);
  const auto exit = reinterpret_cast<Exit>(GetProcAddress(GetModuleHandle(QZST_CLASS_NAME), "WEP"));
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit, &WEP);
  const int before = platform::LiveGdiObjectCount();
  EXPECT_EQ(exit(0), 1);
  EXPECT_EQ(platform::LiveGdiObjectCount(), before - 1);
  // The second call must find no font left to delete, so the object count stays where the first
  // one put it.
  EXPECT_EQ(exit(0), 1);
  EXPECT_EQ(platform::LiveGdiObjectCount(), before - 1);
  HWND bar = ProgramBar(parent_);
  ASSERT_TRUE(IsWindow(bar));
  // Paints at once, without the queue, while the status font is gone.
  UpdateWindow(bar);
  EXPECT_EQ(QZSTATUSTERM(bar), QZST_OK);
}

TEST_F(StatusWindowTest, TwoLineBar) {
  HWND bar;
  ASSERT_EQ(Init(parent_,
                 {{1, 12, QZST_FRAME_RAISED | QZST_ALIGN_LEFT, "Line one", RGB(192, 192, 192)},
                  {1, 10, QZST_FRAME_SUNKEN | QZST_ALIGN_RIGHT, "Right", RGB(255, 255, 255)},
                  {2, 6, QZST_FRAME_SUNKEN, "12:30", RGB(255, 255, 255)},
                  {2, 0, QZST_FRAME_SUNKEN | QZST_ALIGN_LEFT, "Stretches & fills line 2",
                   RGB(255, 255, 224)},
                  {2, 4, QZST_FRAME_RAISED, "NUM", RGB(224, 224, 255)}},
                 2, 32, bar),
            QZST_OK);
  EXPECT_EQ(QZSTATUSGETSIZE(bar), 48);
  RECT r{};
  GetWindowRect(bar, &r);
  EXPECT_EQ(r.top, 30 + 200 - 48);
  Pump();
  // Line 1 is not stretched: after its second field (x 85, 70 wide) the class brush.
  EXPECT_EQ(BarPixel(bar, 200, 12), kLightGray);
  // Line 2 from y 28: field 3 from x 43 up to field 4 at 600 - 28 + 1 = 573.
  uint32_t fill3 = platform::PixelFromColor(RGB(255, 255, 224));
  EXPECT_EQ(BarPixel(bar, 400, 28), fill3);
  EXPECT_EQ(BarPixel(bar, 400, 27), kGray);  // sunken top
  // The last fill column of field 3: it is 573 - 43 = 530 wide, and 43 + 530 - 2 = 571.
  EXPECT_EQ(BarPixel(bar, 571, 30), fill3);
  EXPECT_EQ(BarPixel(bar, 572, 30), kWhite);  // sunken right edge
  EXPECT_EQ(BarPixel(bar, 580, 30), platform::PixelFromColor(RGB(224, 224, 255)));
  EXPECT_EQ(BarPixel(bar, 580, 45), kGray);   // raised bottom
  for (int x = 1; x <= 599; ++x) ASSERT_EQ(BarPixel(bar, x, 47), kGray) << x;
  if (const char* shot = std::getenv("QZWGSTAT_SCREENSHOT")) {
    // Starts below the first parent, which ends at y 230, so both bars appear in the one picture.
    HWND other = MakeParent(20, 260, 600, 120);
    HWND programBar = ProgramBar(other);
    QZSTATUSSETTEXT(programBar, 1, "Shows the messages that are new & unread");
    Pump();
    std::string error;
    EXPECT_TRUE(platform::WritePng(platform::Screen(), shot, error)) << error;
    QZSTATUSTERM(programBar);
  }
  QZSTATUSTERM(bar);
}

}  // namespace
