// Lines, rectangles, solid fills and pixels, pixel by pixel.
#include <gtest/gtest.h>

#include "gdi_test_support.h"

using namespace gditest;

namespace {

// Differs from the colours drawn in these tests. Changed compares against the fill, so a pixel
// drawn in the background colour would go unnoticed.
constexpr uint32_t kBack = 0x102030;

struct LineCase {
  const char* name;
  POINT from, to;
  std::vector<std::pair<int, int>> pixels;  // exactly these change
};

class LineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTest, EndPointExcluded) {
  const LineCase& c = GetParam();
  TestScreen s(16, 16, kBack);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HPEN old = SelectObject(s.dc, pen);
  MoveTo(s.dc, c.from.x, c.from.y);
  EXPECT_TRUE(LineTo(s.dc, c.to.x, c.to.y));
  // A set, so the order in which a case lists its pixels does not matter.
  PointSet want(c.pixels.begin(), c.pixels.end());
  EXPECT_EQ(s.Changed(kBack), want);
  for (auto [x, y] : want) EXPECT_EQ(s.At(x, y), 0xFF0000u) << x << "," << y;
  // The current position moves to the end point.
  DWORD pos = GetCurrentPosition(s.dc);
  // The position is packed as x in the low word and y in the high word, each a signed 16-bit
  // value. It is not clipped: ClippedAtEdge stops drawing at column 15 but still ends at 20.
  EXPECT_EQ(int(int16_t(LOWORD(pos))), c.to.x);
  EXPECT_EQ(int(int16_t(HIWORD(pos))), c.to.y);
  SelectObject(s.dc, old);
  EXPECT_TRUE(DeleteObject(pen));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    ::testing::Values(
        LineCase{"RightwardRow", {2, 5}, {7, 5}, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
        LineCase{"LeftwardRow", {7, 5}, {2, 5}, {{7, 5}, {6, 5}, {5, 5}, {4, 5}, {3, 5}}},
        LineCase{"DownwardColumn", {3, 1}, {3, 5}, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
        LineCase{"UpwardColumn", {3, 5}, {3, 1}, {{3, 5}, {3, 4}, {3, 3}, {3, 2}}},
        LineCase{"Diagonal", {1, 1}, {5, 5}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        LineCase{"AntiDiagonal", {5, 1}, {1, 5}, {{5, 1}, {4, 2}, {3, 3}, {2, 4}}},
        LineCase{"ZeroLength", {4, 4}, {4, 4}, {}},
        LineCase{"OneStep", {4, 4}, {5, 4}, {{4, 4}}},
        LineCase{"ClippedAtEdge", {13, 2}, {20, 2}, {{13, 2}, {14, 2}, {15, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A raised box drawn with the calls a 3-D frame painter makes, and the pixels that result.
TEST(Frame, RaisedBoxFromPenLines) {
  const int x = 5, y = 4, cx = 10, cy = 6;
  TestScreen s(32, 24, kBack);
  HBRUSH face = CreateSolidBrush(RGB(192, 192, 192));
  HPEN oldPen = SelectObject(s.dc, HPEN(WORD(GetStockObject(NULL_PEN))));
  HBRUSH oldBrush = SelectObject(s.dc, face);
  // With the null pen the fill stops one pixel short on the right and bottom, covering columns 5
  // to 13 and rows 4 to 10. The extra 2 in the height makes up for that and reaches row y + cy.
  Rectangle(s.dc, x, y, x + cx, y + cy + 2);
  SelectObject(s.dc, oldBrush);
  DeleteObject(face);
  HPEN shadow = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  SelectObject(s.dc, HPEN(WORD(GetStockObject(WHITE_PEN))));
  // The four lines form one path, each starting where the last ended. The white pen goes up column
  // 4 from row 11 to row 4, then along row 3 from column 4 to 13.
  MoveTo(s.dc, x - 1, y + cy + 1);
  LineTo(s.dc, x - 1, y - 1);
  LineTo(s.dc, x + cx - 1, y - 1);
  SelectObject(s.dc, shadow);
  // Changing the pen keeps the current position, so this line starts at (14, 3) and that corner is
  // shadow. The last line stops before (4, 11), which stays white from the first one.
  LineTo(s.dc, x + cx - 1, y + cy + 1);
  LineTo(s.dc, x - 1, y + cy + 1);
  // The shadow pen must be out of the context before it can be deleted.
  SelectObject(s.dc, oldPen);
  EXPECT_TRUE(DeleteObject(shadow));

  // Later conditions override earlier ones, and the ranges settle which colour owns each corner.
  // Checking the whole screen also catches stray pixels outside the box.
  for (int yy = 0; yy < 24; ++yy)
    for (int xx = 0; xx < 32; ++xx) {
      uint32_t want = kBack;
      bool interiorCol = xx >= x && xx <= x + cx - 2, interiorRow = yy >= y && yy <= y + cy;
      if (interiorCol && interiorRow) want = 0xC0C0C0;
      if (xx == x - 1 && yy >= y - 1 && yy <= y + cy + 1) want = 0xFFFFFF;
      if (yy == y - 1 && xx >= x - 1 && xx <= x + cx - 2) want = 0xFFFFFF;
      if (xx == x + cx - 1 && yy >= y - 1 && yy <= y + cy) want = 0x808080;
      if (yy == y + cy + 1 && xx >= x && xx <= x + cx - 1) want = 0x808080;
      ASSERT_EQ(s.At(xx, yy), want) << xx << "," << yy;
    }
}

struct RectCase {
  RECT r;
  bool nullPen;
};

class RectangleTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectangleTest, BorderAndInterior) {
  const RectCase& c = GetParam();
  TestScreen s(24, 24, kBack);
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  HPEN pen = c.nullPen ? HPEN(WORD(GetStockObject(NULL_PEN))) : CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  HBRUSH oldBrush = SelectObject(s.dc, brush);
  HPEN oldPen = SelectObject(s.dc, pen);
  EXPECT_TRUE(Rectangle(s.dc, c.r.left, c.r.top, c.r.right, c.r.bottom));
  const RECT& r = c.r;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      uint32_t want = kBack;
      if (c.nullPen) {
        // Without a border: left .. right - 2, top .. bottom - 2.
        if (x >= r.left && x <= r.right - 2 && y >= r.top && y <= r.bottom - 2) want = 0x0000FF;
      } else if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
        // With a pen the border is the outermost ring inside the rectangle. For {2, 3, 12, 9} it
        // lies on columns 2 and 11 and rows 3 and 8.
        bool edge = x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
        want = edge ? 0x00FF00 : 0x0000FF;
      }
      ASSERT_EQ(s.At(x, y), want) << x << "," << y;
    }
  SelectObject(s.dc, oldBrush);
  SelectObject(s.dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// The small cases are the edges: {0, 0, 2, 2} without a pen fills the single pixel (0, 0), and {4,
// 4, 7, 6} is two rows high, so it is all border. The last one ends at the screen's edge but
// leaves row and column 23 unpainted.
INSTANTIATE_TEST_SUITE_P(Rectangles, RectangleTest,
                         ::testing::Values(RectCase{{2, 3, 12, 9}, true},
                                           RectCase{{2, 3, 12, 9}, false},
                                           RectCase{{0, 0, 2, 2}, true},
                                           RectCase{{4, 4, 7, 6}, false},
                                           RectCase{{10, 10, 24, 24}, true}));

TEST(Rectangle, NullBrushDrawsOnlyTheBorder) {
  TestScreen s(12, 12, kBack);
  SelectObject(s.dc, GetStockObject(NULL_BRUSH));
  SelectObject(s.dc, GetStockObject(BLACK_PEN));
  Rectangle(s.dc, 1, 1, 6, 5);
  PointSet border;
  // Rows 1 and 4 are complete, corners included, so the loop for the sides needs just rows 2 and
  // 3.
  for (int x = 1; x < 6; ++x) border.insert({x, 1}), border.insert({x, 4});
  for (int y = 2; y < 4; ++y) border.insert({1, y}), border.insert({5, y});
  EXPECT_EQ(s.Changed(kBack), border);
}

TEST(Fill, FillRectCoversRightAndBottomExclusive) {
  TestScreen s(10, 10, kBack);
  HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
  RECT r{2, 3, 5, 7};
  EXPECT_EQ(FillRect(s.dc, &r, b), 1);
  EXPECT_EQ(s.Changed(kBack), RectPoints(2, 3, 5, 7));
  EXPECT_EQ(s.At(2, 3), 0x010203u);
  DeleteObject(b);
}

TEST(Fill, FrameRectAndInvertRect) {
  TestScreen s(10, 10, 0x000000);
  RECT r{1, 1, 5, 4};
  FrameRect(s.dc, &r, HBRUSH(WORD(GetStockObject(WHITE_BRUSH))));
  PointSet frame = RectPoints(1, 1, 5, 4);
  // A one-pixel frame on a 4 x 3 rectangle leaves two inner pixels.
  frame.erase({2, 2});
  frame.erase({3, 2});
  EXPECT_EQ(s.Changed(0), frame);
  // The white frame turns back to black, equal to the initial fill, and the black interior turns
  // white, so the changed set flips to the two inner pixels.
  InvertRect(s.dc, &r);
  EXPECT_EQ(s.Changed(0), (PointSet{{2, 2}, {3, 2}}));
  EXPECT_EQ(s.At(2, 2), 0xFFFFFFu);
}

TEST(Fill, FocusRectIsUndoneByDrawingItAgain) {
  TestScreen s(12, 12, 0x336699);
  RECT r{1, 1, 9, 7};
  DrawFocusRect(s.dc, &r);
  auto changed = s.Changed(0x336699);
  EXPECT_FALSE(changed.empty());
  for (auto [x, y] : changed) {
    // The test fixes where the dots may lie and how they change the pixels, but not their spacing.
    // Since the drawing is an XOR, a second call restores each pixel.
    EXPECT_TRUE(x == 1 || x == 8 || y == 1 || y == 6) << x << "," << y;
    EXPECT_EQ(s.At(x, y), 0x336699u ^ 0xFFFFFFu);
  }
  DrawFocusRect(s.dc, &r);
  EXPECT_TRUE(s.Changed(0x336699).empty());
}

TEST(Pixels, SetAndGetThroughOrigins) {
  TestScreen s(10, 10, kBack, POINT{3, 2});
  EXPECT_EQ(SetPixel(s.dc, 1, 1, RGB(0x11, 0x22, 0x33)), RGB(0x11, 0x22, 0x33));
  // Client (1, 1) plus the window's origin (3, 2) is screen (4, 3).
  EXPECT_EQ(s.At(4, 3), 0x112233u);
  EXPECT_EQ(GetPixel(s.dc, 1, 1), RGB(0x11, 0x22, 0x33));
  SetWindowOrg(s.dc, 1, 1);  // logical (1,1) is now the window's (0,0)
  EXPECT_EQ(GetPixel(s.dc, 2, 2), RGB(0x11, 0x22, 0x33));
  // A point outside the surface reports an error value rather than a colour.
  EXPECT_EQ(GetPixel(s.dc, 100, 100), CLR_INVALID);
}

TEST(Pens, XorPenModeInvertsAndRestores) {
  TestScreen s(10, 10, 0x123456);
  SelectObject(s.dc, GetStockObject(WHITE_PEN));
  // SetROP2 returns the mode it replaces, here the default copy mode. XOR with a white pen flips
  // all 24 bits, so the same line drawn twice leaves no trace.
  EXPECT_EQ(SetROP2(s.dc, R2_XORPEN), R2_COPYPEN);
  MoveTo(s.dc, 0, 3);
  LineTo(s.dc, 10, 3);
  EXPECT_EQ(s.At(5, 3), 0x123456u ^ 0xFFFFFFu);
  MoveTo(s.dc, 0, 3);
  LineTo(s.dc, 10, 3);
  EXPECT_TRUE(s.Changed(0x123456).empty());
}

TEST(Pens, DottedPenLeavesGapsOrFillsThemWhenOpaque) {
  for (int mode : {TRANSPARENT, OPAQUE}) {
    TestScreen s(12, 2, kBack);
    HPEN dot = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HPEN old = SelectObject(s.dc, dot);
    SetBkMode(s.dc, mode);
    SetBkColor(s.dc, RGB(255, 255, 255));
    MoveTo(s.dc, 0, 0);
    LineTo(s.dc, 12, 0);
    for (int x = 0; x < 12; ++x) {
      // Three pixels on, three off, counted from the start of the line. The gaps keep the screen
      // in TRANSPARENT mode and take the background colour in OPAQUE mode.
      bool on = (x % 6) < 3;
      uint32_t want = on ? 0x000000u : (mode == OPAQUE ? 0xFFFFFFu : kBack);
      EXPECT_EQ(s.At(x, 0), want) << "mode " << mode << " x " << x;
    }
    SelectObject(s.dc, old);
    DeleteObject(dot);
  }
}

TEST(Pens, NullPenDrawsNothing) {
  TestScreen s(10, 10, kBack);
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  MoveTo(s.dc, 0, 0);
  LineTo(s.dc, 9, 9);
  EXPECT_TRUE(s.Changed(kBack).empty());
}

TEST(Ellipse, StaysInsideItsBoxAndIsSymmetric) {
  TestScreen s(20, 20, kBack);
  SelectObject(s.dc, GetStockObject(BLACK_PEN));
  SelectObject(s.dc, GetStockObject(WHITE_BRUSH));
  Ellipse(s.dc, 2, 2, 14, 14);
  auto changed = s.Changed(kBack);
  ASSERT_FALSE(changed.empty());
  for (auto [x, y] : changed) {
    EXPECT_TRUE(x >= 2 && x < 14 && y >= 2 && y < 14);
    // The box covers columns and rows 2 to 13, so the mirror of x is 15 - x: 2 pairs with 13. The
    // exact outline is left open; symmetry and the three points below are what is required.
    EXPECT_EQ(s.At(x, y), s.At(15 - x, y)) << x << "," << y;
    EXPECT_EQ(s.At(x, y), s.At(x, 15 - y)) << x << "," << y;
  }
  EXPECT_EQ(s.At(8, 8), 0xFFFFFFu);   // inside: brush
  EXPECT_EQ(s.At(8, 2), 0x000000u);   // top edge: pen
  EXPECT_EQ(s.At(2, 2), kBack);       // corner stays
}

}  // namespace
