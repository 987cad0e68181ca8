// Fonts, measuring and text output.
#include <gtest/gtest.h>

#include <cstring>

#include "gdi_test_support.h"

using namespace gditest;

namespace {

// Checks fonts, text measuring and text drawing against exact pixel figures. A test builds a
// TestScreen filled with one colour, selects fonts and colours into its DC, calls the text
// functions, then looks at the return values or at the pixels that no longer hold the fill. Widths
// that depend on glyph shapes are measured through ExtentW or bounded loosely, while cell heights
// are written as numbers. The parameterized suites run one body over a table of cases.
constexpr uint32_t kBack = 0xFFFFFF;

int ExtentW(HDC dc, const char* s) { return LOWORD(GetTextExtent(dc, s, int(std::strlen(s)))); }

// Smallest half-open box around the pixels that differ from fill: a lone pixel at (5, 6) gives 5,
// 6, 6, 7. With no such pixel the starting values come back, an inverted box.
RECT InkBox(const TestScreen& s, uint32_t fill) {
  RECT r{1 << 20, 1 << 20, -1, -1};
  for (auto [x, y] : s.Changed(fill)) {
    r.left = std::min(r.left, x);
    r.top = std::min(r.top, y);
    r.right = std::max(r.right, x + 1);
    r.bottom = std::max(r.bottom, y + 1);
  }
  return r;
}

// The width stays 0, so the face keeps its natural proportions. The name must fit lfFaceName with
// its terminator, since strcpy checks no length. The caller deletes the handle, after selecting
// another font.
HFONT MakeFont(int height, int weight, const char* face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfClipPrecision = CLIP_EMBEDDED;
  lf.lfQuality = PROOF_QUALITY;
  lf.lfPitchAndFamily = FF_SWISS | DEFAULT_PITCH;
  std::strcpy(lf.lfFaceName, face);
  return CreateFontIndirect(&lf);
}

TEST(SystemFont, RecordedFiguresAndMetrics) {
  LOGFONT lf{};
  ASSERT_EQ(GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf), int(sizeof lf));
  EXPECT_EQ(lf.lfHeight, 16);
  EXPECT_EQ(lf.lfWidth, 7);
  TestScreen s(8, 8, kBack);
  TEXTMETRIC tm;
  // No font was selected, so these are the figures of the font a new DC starts with.
  ASSERT_TRUE(GetTextMetrics(s.dc, &tm));
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmAveCharWidth, 7);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, 16);
  EXPECT_GE(tm.tmWeight, FW_BOLD);
  EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
  EXPECT_EQ(HIWORD(GetTextExtent(s.dc, "8", 1)), 16);
  EXPECT_EQ(LOWORD(GetTextExtent(s.dc, "", 0)), 0);
  // Advances add up without kerning, which lets callers measure a string in pieces.
  EXPECT_EQ(ExtentW(s.dc, "ab"), ExtentW(s.dc, "a") + ExtentW(s.dc, "b"));
  int widths[3];
  ASSERT_TRUE(GetCharWidth(s.dc, 'a', 'c', widths));
  EXPECT_EQ(widths[0] + widths[1] + widths[2], ExtentW(s.dc, "abc"));
  EXPECT_FALSE(GetCharWidth(s.dc, 'c', 'a', widths));
  const char* sample = "the quick brown fox jumps over the lazy dog";
  // The sample has 43 characters, so the bounds accept a total width from 237 to 365 pixels.
  double perChar = double(ExtentW(s.dc, sample)) / double(std::strlen(sample));
  EXPECT_GT(perChar, 5.5);
  EXPECT_LT(perChar, 8.5);
}

// A positive lfHeight names the cell itself, a negative one the character height, from which the
// cell is derived.
struct FontCase {
  int lfHeight;
  const char* face;
  int cellHeight;      // tmHeight
  int characterHeight; // tmHeight - tmInternalLeading, 0 = not checked
};

class FontSizeTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontSizeTest, HeightFollowsTheLogicalFont) {
  const FontCase& c = GetParam();
  TestScreen s(8, 8, kBack);
  HFONT f = MakeFont(c.lfHeight, FW_NORMAL, c.face);
  ASSERT_TRUE(f);
  HFONT old = SelectObject(s.dc, f);
  TEXTMETRIC tm;
  GetTextMetrics(s.dc, &tm);
  EXPECT_EQ(tm.tmHeight, c.cellHeight);
  if (c.characterHeight) {
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, c.characterHeight);
  }
  EXPECT_EQ(HIWORD(GetTextExtent(s.dc, "Xy", 2)), c.cellHeight);
  LOGFONT back{};
  GetObject(f, sizeof back, &back);
  EXPECT_EQ(back.lfHeight, c.lfHeight);
  EXPECT_STREQ(back.lfFaceName, c.face);
  // The old font goes back first, because the deletion is expected to succeed on a font that is no
  // longer selected.
  SelectObject(s.dc, old);
  EXPECT_TRUE(DeleteObject(f));
}

// Negative heights grow by 2384 / 2048, the cell-to-em ratio Realize uses: 11 gives 12.8 and so
// 13, 10 gives 11.6 and so 12, 13 gives 15.1 and so 15.
INSTANTIATE_TEST_SUITE_P(Sizes, FontSizeTest,
                         ::testing::Values(FontCase{-11, "MS Sans Serif", 13, 11},
                                           FontCase{-10, "MS Sans Serif", 12, 10},
                                           FontCase{20, "Arial", 20, 0},
                                           FontCase{-13, "Courier New", 15, 13},
                                           FontCase{16, "Times New Roman", 16, 0}));

// The stand-in faces keep the figures the layouts were made with: the dialog base unit
// (the 52 letters' average, halved) and the height, and every digit of one width.
struct StandInCase {
  const char* name;
  int lfHeight;   // 0: the stock system font
  int baseX, baseY, digit;
};

class StandInTest : public ::testing::TestWithParam<StandInCase> {};

TEST_P(StandInTest, KeepsTheUnitsLayoutsCountOn) {
  const StandInCase& c = GetParam();
  TestScreen s(8, 8, kBack);
  // With height 0 the handle stays null, which picks the stock font below and skips the deletion
  // at the end.
  HFONT f = c.lfHeight ? MakeFont(c.lfHeight, FW_NORMAL, "MS Sans Serif") : HFONT();
  HGDIOBJ old = SelectObject(s.dc, f ? ToGdiObj(f) : GetStockObject(SYSTEM_FONT));
  TEXTMETRIC tm;
  GetTextMetrics(s.dc, &tm);
  // Dividing by 26 gives the average pair of letters, and the added 1 rounds the half up: a pair
  // of 15 or 16 pixels gives 8, one of 13 or 14 gives 7.
  EXPECT_EQ((ExtentW(s.dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2, c.baseX);
  EXPECT_EQ(tm.tmHeight, c.baseY);
  for (char d = '0'; d <= '9'; ++d) {
    const char digit[2] = {d, 0};
    EXPECT_EQ(ExtentW(s.dc, digit), c.digit) << d;
  }
  SelectObject(s.dc, old);
  if (f) DeleteObject(f);
}

INSTANTIATE_TEST_SUITE_P(Faces, StandInTest,
                         ::testing::Values(StandInCase{"System", 0, 8, 16, 8},
                                           StandInCase{"MSSansSerif8", -11, 7, 13, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fonts, BoldIsWiderAndWidthCanBeAsked) {
  TestScreen s(8, 8, kBack);
  HFONT normal = MakeFont(-12, FW_NORMAL, "MS Sans Serif");
  HFONT bold = MakeFont(-12, FW_BOLD, "MS Sans Serif");
  SelectObject(s.dc, normal);
  int wn = ExtentW(s.dc, "Message list");
  SelectObject(s.dc, bold);
  int wb = ExtentW(s.dc, "Message list");
  EXPECT_GT(wb, wn);
  LOGFONT lf{};
  lf.lfHeight = 16;
  lf.lfWidth = 5;
  std::strcpy(lf.lfFaceName, "MS Sans Serif");
  HFONT narrow = CreateFontIndirect(&lf);
  SelectObject(s.dc, narrow);
  TEXTMETRIC tm;
  GetTextMetrics(s.dc, &tm);
  EXPECT_EQ(tm.tmAveCharWidth, 5);
  EXPECT_LT(ExtentW(s.dc, "Message list"), wn);
  // The stock font goes in first, so that none of the three is still selected when it is deleted.
  SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(normal);
  DeleteObject(bold);
  DeleteObject(narrow);
}

TEST(TextOut, TransparentInkStaysInTheCell) {
  TestScreen s(80, 30, kBack);
  SetBkMode(s.dc, TRANSPARENT);
  SetTextColor(s.dc, RGB(0, 0, 255));
  ASSERT_TRUE(TextOut(s.dc, 5, 6, "HIH", 3));
  int w = ExtentW(s.dc, "HIH");
  // Set once a pixel is covered completely; blended edges alone would not show that the text
  // colour is reached unmixed.
  bool fullInk = false;
  for (auto [x, y] : s.Changed(kBack)) {
    // The cell spans 16 rows from y 6; one extra column on the right leaves room for antialiasing
    // past the advance.
    EXPECT_TRUE(x >= 5 && x < 5 + w + 1 && y >= 6 && y < 6 + 16) << x << "," << y;
    uint32_t p = s.At(x, y);
    // Antialiased: blue stays full, red and green fall from white toward 0 together.
    EXPECT_EQ(p & 0xFF, 0xFFu);
    EXPECT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF);
    if (p == 0x0000FF) fullInk = true;
  }
  EXPECT_TRUE(fullInk);
}

TEST(TextOut, OpaqueFillsTheWholeCell) {
  TestScreen s(80, 30, 0x00FF00);
  SetBkMode(s.dc, OPAQUE);
  SetBkColor(s.dc, RGB(255, 255, 0));
  TextOut(s.dc, 3, 4, "Ab", 2);
  int w = ExtentW(s.dc, "Ab");
  // Comparing whole point sets shows both that the background reaches the cell's last row and
  // column and that nothing outside it changes.
  EXPECT_EQ(s.Changed(0x00FF00), RectPoints(3, 4, 3 + w, 4 + 16));
  EXPECT_EQ(s.At(3, 4), 0xFFFF00u);  // the top row is leading: background only
}

// A COLORREF has red in its low byte, a pixel has it in bits 16 to 23, so RGB(0x12, 0x34, 0x56)
// exposes a swapped channel order.
struct OpaqueCase {
  RECT rect;
  COLORREF color;
  uint32_t pixel;
};

class OpaqueFillTest : public ::testing::TestWithParam<OpaqueCase> {};

TEST_P(OpaqueFillTest, NoTextIsAnExactSolidFill) {
  const OpaqueCase& c = GetParam();
  // This fill differs from the colours in the table, so a painted pixel counts as changed.
  TestScreen s(24, 24, 0x010101);
  SetBkMode(s.dc, TRANSPARENT);  // the fill does not depend on the mode
  SetBkColor(s.dc, c.color);
  ASSERT_TRUE(ExtTextOut(s.dc, 0, 0, ETO_OPAQUE, &c.rect, nullptr, 0, nullptr));
  RECT r = c.rect;
  // Cuts the rectangle to the screen: {-4, 20, 3, 30} leaves columns 0 to 2 of rows 20 to 23, and
  // {7, 7, 7, 12} leaves nothing.
  PointSet want = RectPoints(std::max(0, r.left), std::max(0, r.top), std::min(24, r.right),
                             std::min(24, r.bottom));
  EXPECT_EQ(s.Changed(0x010101), want);
  for (auto [x, y] : want) ASSERT_EQ(s.At(x, y), c.pixel);
}

INSTANTIATE_TEST_SUITE_P(
    Fills, OpaqueFillTest,
    ::testing::Values(OpaqueCase{{2, 3, 10, 4}, RGB(192, 192, 192), 0xC0C0C0},
                      OpaqueCase{{0, 0, 24, 24}, RGB(128, 128, 128), 0x808080},
                      OpaqueCase{{5, 5, 6, 6}, RGB(0x12, 0x34, 0x56), 0x123456},
                      OpaqueCase{{-4, 20, 3, 30}, RGB(255, 255, 255), 0xFFFFFF},
                      OpaqueCase{{7, 7, 7, 12}, RGB(0, 0, 0), 0x000000}));

TEST(ExtTextOut, OpaqueFillFollowsTheVisibleRectangles) {
  TestScreen s(20, 10, 0, POINT{2, 1}, {RECT{2, 1, 8, 10}, RECT{12, 1, 20, 10}});
  SetBkColor(s.dc, RGB(0xC0, 0xC0, 0xC0));
  // The origin (2, 1) moves this to {2, 1, 18, 4} on the screen. Columns 8 to 11 lie between the
  // visible rectangles and must keep their pixels.
  RECT r{0, 0, 16, 3};
  ExtTextOut(s.dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  PointSet want = RectPoints(2, 1, 8, 4);
  for (auto p : RectPoints(12, 1, 18, 4)) want.insert(p);
  EXPECT_EQ(s.Changed(0), want);
}

TEST(ExtTextOut, ClippedTextStaysInItsRectangle) {
  TestScreen s(80, 20, kBack);
  SetBkMode(s.dc, TRANSPARENT);
  RECT r{0, 0, 12, 20};
  ExtTextOut(s.dc, 2, 2, ETO_CLIPPED, &r, "WWWWW", 5, nullptr);
  auto changed = s.Changed(kBack);
  // Without this the loop below would pass on a blank screen.
  ASSERT_FALSE(changed.empty());
  for (auto [x, y] : changed) EXPECT_LT(x, 12);
}

TEST(TextOut, Windows1252CharactersHaveGlyphs) {
  TestScreen s(40, 20, kBack);
  SetBkMode(s.dc, TRANSPARENT);
  const char euro[] = "\x80";
  EXPECT_GT(ExtentW(s.dc, euro), 0);
  TextOut(s.dc, 2, 2, euro, 1);
  EXPECT_FALSE(s.Changed(kBack).empty());
  // The euro sign and the Latin-1 position 0x80 would otherwise look the same as a box.
  TestScreen t(40, 20, kBack);
  SetBkMode(t.dc, TRANSPARENT);
  TextOut(t.dc, 2, 2, "\xE4", 1);  // a-umlaut
  EXPECT_NE(s.px, t.px);
}

// ---- DrawText

TEST(DrawText, CalcRectMeasuresWithoutDrawing) {
  TestScreen s(100, 60, kBack);
  RECT r{10, 5, 10, 5};
  int h = DrawText(s.dc, "&File", -1, &r, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(h, 16);
  EXPECT_EQ(r.right - r.left, ExtentW(s.dc, "File"));
  EXPECT_EQ(r.bottom - r.top, 16);
  RECT n{0, 0, 0, 0};
  DrawText(s.dc, "&File", -1, &n, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(n.right, ExtentW(s.dc, "&File"));
  RECT two{0, 0, 0, 0};
  // Two lines of 16 pixels each; the width is that of the wider one.
  EXPECT_EQ(DrawText(s.dc, "one\ntwo", -1, &two, DT_CALCRECT), 32);
  EXPECT_EQ(two.right, std::max(ExtentW(s.dc, "one"), ExtentW(s.dc, "two")));
  EXPECT_TRUE(s.Changed(kBack).empty());
}

TEST(DrawText, MnemonicUnderlineUnlessNoPrefix) {
  for (bool noPrefix : {false, true}) {
    TestScreen s(100, 30, kBack);
    SetBkMode(s.dc, TRANSPARENT);
    SetTextColor(s.dc, RGB(0, 0, 0));
    RECT r{0, 0, 100, 30};
    DrawText(s.dc, "&Fx", -1, &r, DT_LEFT | (noPrefix ? DT_NOPREFIX : 0));
    TEXTMETRIC tm;
    GetTextMetrics(s.dc, &tm);
    // With the text at y 0, DrawText puts the mnemonic mark on this row.
    int under = tm.tmAscent + 1;
    // Without prefixes the '&' is drawn too and pushes the F right by its own width.
    int fx = noPrefix ? ExtentW(s.dc, "&") : 0, fw = ExtentW(s.dc, "F");
    bool solid = true;
    for (int x = fx; x < fx + fw; ++x) solid = solid && s.At(x, under) == 0;
    EXPECT_EQ(solid, !noPrefix) << "noPrefix " << noPrefix;
  }
}

struct AlignCase {
  const char* name;
  UINT format;
  int dx, dy;  // expected shift of the ink against DT_LEFT | DT_TOP, by formula below
};

class DrawTextAlignTest : public ::testing::TestWithParam<UINT> {};

TEST_P(DrawTextAlignTest, ShiftsByTheFreeSpace) {
  UINT format = GetParam();
  const RECT box{10, 4, 110, 40};
  // Draws on a fresh screen, so ink of another format cannot mix in. The rectangle is copied
  // because DrawText takes it as writable.
  auto inkFor = [&](UINT f) {
    TestScreen s(130, 50, kBack);
    SetBkMode(s.dc, TRANSPARENT);
    RECT r = box;
    DrawText(s.dc, "Status", -1, &r, f | DT_SINGLELINE);
    return InkBox(s, kBack);
  };
  TestScreen m(4, 4, kBack);
  int w = ExtentW(m.dc, "Status");
  RECT base = inkFor(DT_LEFT), got = inkFor(format);
  // The formulas of DrawText, less the box's own corner. The vertical shift is (4 + 40 - 16) / 2 -
  // 4 = 10; a text 40 pixels wide would be centred by (10 + 110 - 40) / 2 - 10 = 30.
  int dx = 0, dy = 0;
  if (format & DT_CENTER) dx = (box.left + box.right - w) / 2 - box.left;
  if (format & DT_RIGHT) dx = box.right - w - box.left;
  if (format & DT_VCENTER) dy = (box.top + box.bottom - 16) / 2 - box.top;
  EXPECT_EQ(got.left - base.left, dx);
  EXPECT_EQ(got.top - base.top, dy);
  EXPECT_EQ(got.right - got.left, base.right - base.left);
}

INSTANTIATE_TEST_SUITE_P(Alignments, DrawTextAlignTest,
                         ::testing::Values(DT_CENTER, DT_RIGHT, DT_VCENTER, DT_CENTER | DT_VCENTER,
                                           DT_RIGHT | DT_VCENTER));

TEST(DrawText, ClipsToTheRectangleUnlessNoClip) {
  for (bool noClip : {false, true}) {
    TestScreen s(120, 30, kBack);
    SetBkMode(s.dc, TRANSPARENT);
    // High enough for the line but much too narrow for the text, so there is ink to cut at column
    // 20.
    RECT r{0, 0, 20, 16};
    DrawText(s.dc, "A rather long text", -1, &r, DT_SINGLELINE | DT_LEFT | (noClip ? DT_NOCLIP : 0));
    RECT ink = InkBox(s, kBack);
    if (noClip)
      EXPECT_GT(ink.right, 20);
    else
      EXPECT_LE(ink.right, 20);
  }
}

TEST(DrawText, ExpandTabsToEightAverageWidths) {
  TestScreen s(200, 30, kBack);
  RECT r{0, 0, 0, 0};
  DrawText(s.dc, "a\tb", -1, &r, DT_CALCRECT | DT_EXPANDTABS);
  // The tab jumps from behind the a to 56, the first stop at eight times 7 pixels.
  EXPECT_EQ(r.right, 8 * 7 + ExtentW(s.dc, "b"));
  RECT plain{0, 0, 0, 0};
  DrawText(s.dc, "a\tb", -1, &plain, DT_CALCRECT);
  EXPECT_EQ(plain.right, ExtentW(s.dc, "a\tb"));
  // With DT_TABSTOP the high byte gives the characters per stop (and is no format bits).
  TestScreen tab(200, 30, kBack), ref(200, 30, kBack);
  SetBkMode(tab.dc, TRANSPARENT);
  SetBkMode(ref.dc, TRANSPARENT);
  RECT box{0, 0, 200, 30};
  // Four characters of 7 pixels put the stop at 28. The value 4 << 8 is also the bit of
  // DT_CALCRECT, so unless it is stripped the call would measure and draw nothing.
  DrawText(tab.dc, "\tb", -1, &box, DT_EXPANDTABS | DT_TABSTOP | (4 << 8));
  TextOut(ref.dc, 4 * 7, 0, "b", 1);
  EXPECT_EQ(tab.px, ref.px);
}

TEST(DrawText, WordBreakWrapsAtSpaces) {
  TestScreen s(200, 100, kBack);
  // Room for two words but not for three, so the text falls into two lines of 16 pixels.
  int one = std::max(ExtentW(s.dc, "alpha beta"), ExtentW(s.dc, "gamma delta"));
  RECT r{0, 0, one, 0};
  int h = DrawText(s.dc, "alpha beta gamma delta", -1, &r, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(h, 32);
  EXPECT_LE(r.right, one);
  RECT wide{0, 0, 1000, 0};
  EXPECT_EQ(DrawText(s.dc, "alpha beta gamma delta", -1, &wide, DT_CALCRECT | DT_WORDBREAK), 16);
}

TEST(TabbedText, StopsInPixels) {
  TestScreen s(200, 20, kBack);
  // A single stop acts as a repeating step; ab ends before 50, so c starts there.
  int stops[1] = {50};
  DWORD e = GetTabbedTextExtent(s.dc, "ab\tc", 4, 1, stops);
  EXPECT_EQ(LOWORD(e), 50 + ExtentW(s.dc, "c"));
  // Two stops are positions from the start of the text: b starts at 30 and c at 90.
  int list[2] = {30, 90};
  e = GetTabbedTextExtent(s.dc, "a\tb\tc", 5, 2, list);
  EXPECT_EQ(LOWORD(e), 90 + ExtentW(s.dc, "c"));
  EXPECT_EQ(HIWORD(e), 16);
}

}  // namespace
