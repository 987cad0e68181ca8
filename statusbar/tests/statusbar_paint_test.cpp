// Boxes, fields and the bar border, pixel by pixel on a surface of our own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "../../platform/gdi/surface.h"
#include "qzwgstat.h"
#include "status_paint.h"

namespace {

constexpr uint32_t kGround = 0x00123456;  // surface pixel, not a colour any box uses
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kGray = 0x00808080;

class PaintTest : public testing::Test {
 protected:
  void Make(int width, int height, RECT visible) {
    width_ = width;
    height_ = height;
    pixels_.assign(size_t(width) * height, kGround);
    surface_ = platform::Surface{pixels_.data(), width, height, width};
    dc_ = platform::CreateSurfaceDC(&surface_, POINT{0, 0}, {visible});
    ASSERT_TRUE(dc_);
  }
  void SetUp() override {
    objects_ = platform::LiveGdiObjectCount();
    Make(80, 60, RECT{0, 0, 80, 60});
  }
  void TearDown() override {
    DeleteDC(dc_);
    DeleteStatusFont();
    // Every brush, pen and font made while painting is gone again.
    EXPECT_EQ(platform::LiveGdiObjectCount(), objects_);
  }

  uint32_t At(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }

  // Compares every pixel with `expected`; reports the first few differences.
  void ExpectImage(const std::function<uint32_t(int, int)>& expected) {
    int differences = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (At(x, y) != expected(x, y) && ++differences <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << At(x, y)
                        << ", expected " << expected(x, y);
    EXPECT_EQ(differences, 0);
  }

  // Pixels inside `r` that are neither the fill nor the ground.
  int InkIn(const RECT& r, uint32_t fill) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (At(x, y) != fill && At(x, y) != kGround) ++n;
    return n;
  }

  std::vector<uint32_t> pixels_;
  platform::Surface surface_{};
  HDC dc_;
  int width_ = 0, height_ = 0;
  int objects_ = 0;
};

// The box described pixel by pixel: fill, and with a frame its first colour on the left
// and at the top, its second on the right and at the bottom.
uint32_t ExpectedBox(int px, int py, int style, int x, int y, int cx, int cy, uint32_t fill) {
  if (px >= x && px <= x + cx - 2 && py >= y && py <= y + cy) return fill;
  if (style == 0) return kGround;
  uint32_t first = style == 1 ? kWhite : kGray;
  uint32_t second = style == 1 ? kGray : kWhite;
  if (px == x - 1 && py >= y - 1 && py <= y + cy + 1) return first;
  if (py == y - 1 && px >= x - 1 && px <= x + cx - 2) return first;
  if (px == x + cx - 1 && py >= y - 1 && py <= y + cy) return second;
  if (py == y + cy + 1 && px >= x && px <= x + cx - 1) return second;
  return kGround;
}

struct BoxCase {
  int style;
  int x, y, cx, cy;
};

class BoxTest : public PaintTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(BoxTest, PaintsExactlyItsPixels) {
  const BoxCase& c = GetParam();
  const COLORREF fill = RGB(0xC0, 0x20, 0x40);
  EXPECT_TRUE(QZPAINT3DRECT(dc_, c.style, c.x, c.y, c.cx, c.cy, fill));
  uint32_t fillPixel = platform::PixelFromColor(fill);
  ExpectImage([&](int px, int py) { return ExpectedBox(px, py, c.style, c.x, c.y, c.cx, c.cy, fillPixel); });
}

INSTANTIATE_TEST_SUITE_P(Styles, BoxTest,
                         testing::Values(BoxCase{0, 10, 10, 20, 8}, BoxCase{1, 10, 10, 20, 8},
                                         BoxCase{2, 10, 10, 20, 8}, BoxCase{3, 10, 10, 20, 8},
                                         BoxCase{7, 5, 30, 3, 0},  // any other style is sunken
                                         BoxCase{1, 1, 4, 7, 16}));

TEST_F(PaintTest, RaisedAndSunkenCorners) {
  QZPAINT3DRECT(dc_, 1, 10, 10, 20, 8, RGB(255, 0, 0));
  EXPECT_EQ(At(9, 9), kWhite);    // top-left: first colour
  EXPECT_EQ(At(29, 9), kGray);    // top-right: second colour
  EXPECT_EQ(At(29, 19), kGray);   // bottom-right: second colour
  EXPECT_EQ(At(9, 19), kWhite);   // bottom-left: first colour
  QZPAINT3DRECT(dc_, 2, 40, 10, 20, 8, RGB(255, 0, 0));
  EXPECT_EQ(At(39, 9), kGray);
  EXPECT_EQ(At(59, 9), kWhite);
  EXPECT_EQ(At(59, 19), kWhite);
  EXPECT_EQ(At(39, 19), kGray);
}

TEST_F(PaintTest, BarBorderIsRaisedInsideTheClient) {
  // A bar 70 x 24 in a context that clips to its client area.
  DeleteDC(dc_);
  Make(80, 30, RECT{0, 0, 70, 24});
  PaintBarBorder(dc_, 70, 24);
  ExpectImage([](int x, int y) -> uint32_t {
    if (x >= 70 || y >= 24) return kGround;
    if (x == 0) return kWhite;
    if (y == 0 && x <= 68) return kWhite;
    if (x == 69 && y <= 22) return kGray;
    if (y == 23 && x >= 1) return kGray;
    return kGround;
  });
}

StatusField Field(WORD style, int x, int y, int width, int height) {
  StatusField f{};
  f.style = style;
  f.x = static_cast<int16_t>(x);
  f.y = static_cast<int16_t>(y);
  f.pixelWidth = static_cast<int16_t>(width);
  f.pixelHeight = static_cast<int16_t>(height);
  f.textColor = RGB(0, 0, 0);
  f.backColor = RGB(255, 255, 255);
  return f;
}

TEST_F(PaintTest, FieldWithoutWidthPaintsNothing) {
  CreateStatusFont();
  PaintStatusField(dc_, Field(0x12, 5, 5, 0, 16), "text");
  ExpectImage([](int, int) { return kGround; });
}

TEST_F(PaintTest, EmptyTextAndHiddenAlignmentPaintTheBoxOnly) {
  CreateStatusFont();
  for (WORD style : {WORD(0x02), WORD(0x32)}) {
    std::fill(pixels_.begin(), pixels_.end(), kGround);
    PaintStatusField(dc_, Field(style, 10, 10, 50, 16), style == 0x02 ? "" : "Hidden");
    ExpectImage([](int x, int y) { return ExpectedBox(x, y, 2, 10, 10, 50, 16, kWhite); });
  }
}

TEST_F(PaintTest, TextIsClippedToItsRectangle) {
  CreateStatusFont();
  StatusField f = Field(0x11, 10, 10, 30, 16);
  PaintStatusField(dc_, f, "A long text that never fits in thirty pixels");
  // Text rectangle: columns x + 1 .. x + pixelWidth - 3, rows y .. y + pixelHeight - 1.
  RECT inside{11, 10, 38, 26};
  EXPECT_GT(InkIn(inside, kWhite), 20);
  // Nothing but the box outside it: the fill column x and x + pw - 2 stay fill, the row
  // y + ph stays fill, and the frame keeps its colours.
  for (int y = 10; y <= 26; ++y) {
    EXPECT_EQ(At(10, y), kWhite) << y;
    EXPECT_EQ(At(38, y), kWhite) << y;
  }
  for (int x = 10; x <= 38; ++x) EXPECT_EQ(At(x, 26), kWhite) << x;
  for (int y = 9; y <= 27; ++y) EXPECT_EQ(At(9, y), kWhite) << y;  // raised: white left edge
  for (int y = 9; y <= 26; ++y) EXPECT_EQ(At(39, y), kGray) << y;
}

// The first and last columns with ink inside `r`.
std::pair<int, int> InkColumns(const std::vector<uint32_t>& pixels, int width, const RECT& r) {
  int first = -1, last = -1;
  for (int x = r.left; x < r.right; ++x)
    for (int y = r.top; y < r.bottom; ++y) {
      uint32_t p = pixels[size_t(y) * width + x];
      if (p != kWhite && p != kGround) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  return {first, last};
}

TEST_F(PaintTest, AlignmentPlacesTheText) {
  CreateStatusFont();
  RECT text{11, 10, 68, 26};  // field x 10, width 60
  std::vector<std::pair<int, int>> columns;
  for (WORD align : {QZST_ALIGN_LEFT, QZST_ALIGN_CENTER, QZST_ALIGN_RIGHT}) {
    std::fill(pixels_.begin(), pixels_.end(), kGround);
    PaintStatusField(dc_, Field(align, 10, 10, 60, 16), "ab");
    columns.push_back(InkColumns(pixels_, width_, text));
    ASSERT_GE(columns.back().first, 0) << align;
  }
  // Left starts at the rectangle's left, right ends at its right, centre in between.
  EXPECT_LE(columns[0].first, 13);
  EXPECT_GE(columns[2].second, 64);
  EXPECT_GT(columns[1].first, columns[0].first + 5);
  EXPECT_LT(columns[1].second, columns[2].second - 5);
  int leftGap = columns[1].first - text.left, rightGap = text.right - 1 - columns[1].second;
  EXPECT_LE(std::abs(leftGap - rightGap), 3);
}

TEST_F(PaintTest, AmpersandIsDrawnAsItself) {
  CreateStatusFont();
  PaintStatusField(dc_, Field(0x10, 10, 10, 60, 16), "&");
  EXPECT_GT(InkIn(RECT{11, 10, 68, 26}, kWhite), 5);
  // "&&" is two ampersands, twice as much ink as one, not one escaped ampersand.
  std::vector<uint32_t> one = pixels_;
  int inkOne = InkIn(RECT{11, 10, 68, 26}, kWhite);
  std::fill(pixels_.begin(), pixels_.end(), kGround);
  PaintStatusField(dc_, Field(0x10, 10, 10, 60, 16), "&&");
  EXPECT_GE(InkIn(RECT{11, 10, 68, 26}, kWhite), inkOne * 2 - 2);
}

TEST_F(PaintTest, TextColourAndTransparentBackground) {
  CreateStatusFont();
  StatusField f = Field(0x10, 10, 10, 60, 16);
  f.textColor = RGB(0, 0, 255);
  f.backColor = RGB(0, 255, 0);
  PaintStatusField(dc_, f, "W");
  // Ink leans to blue; the rest of the rectangle keeps the fill (no opaque text cell).
  bool blue = false;
  int fill = 0;
  for (int y = 10; y < 26; ++y)
    for (int x = 11; x < 68; ++x) {
      uint32_t p = At(x, y);
      // Blue ink over the green fill, blended at the glyph's edges: red stays 0.
      uint32_t red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, b = p & 0xFF;
      if (red == 0 && b > green) blue = true;
      if (p == 0x0000FF00) ++fill;
    }
  EXPECT_TRUE(blue);
  EXPECT_GT(fill, 57 * 16 - 120);
  EXPECT_EQ(GetTextColor(dc_), RGB(0, 0, 255));
  EXPECT_EQ(GetBkMode(dc_), TRANSPARENT);
}

TEST_F(PaintTest, StatusFontIsTheDescribedOne) {
  CreateStatusFont();
  ASSERT_TRUE(StatusFont());
  LOGFONT lf{};
  ASSERT_EQ(GetObject(StatusFont(), sizeof lf, &lf), int(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -10);
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_EQ(lf.lfOutPrecision, OUT_TT_PRECIS);
  EXPECT_EQ(lf.lfClipPrecision, CLIP_EMBEDDED);
  EXPECT_EQ(lf.lfQuality, PROOF_QUALITY);
  EXPECT_EQ(lf.lfPitchAndFamily, FF_SWISS | DEFAULT_PITCH);
  EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
}

TEST(SystemFontTest, MetricsAre16By7) {
  FontMetrics m = SystemFontMetrics();
  EXPECT_EQ(m.height, 16);
  EXPECT_EQ(m.averageWidth, 7);
}

}  // namespace
