// Raster operations on colour and one-bit bitmaps, conversions between them, pattern
// brushes and clipping.
#include <gtest/gtest.h>

#include <functional>

#include "gdi_test_support.h"

using namespace gditest;

namespace {

// A memory context holding a w x h bitmap whose pixels the test sets directly.
struct MemBitmap {
  HDC dc;
  HBITMAP bmp;
  // The bitmap the context held before; it has to go back in before bmp is deleted, since a bitmap
  // still selected into a context cannot be deleted.
  HBITMAP old;
  platform::Surface px{};
  MemBitmap(int w, int h, bool mono) {
    dc = CreateCompatibleDC(HDC());
    bmp = CreateBitmap(w, h, 1, mono ? 1 : 32, nullptr);
    old = SelectObject(dc, bmp);
    // px is a view of the bitmap's own pixels, so a write through At is seen by the next blit
    // without any copy back. One-bit bitmaps are reached in the same way, one uint32_t per pixel,
    // holding 0 or 0xFFFFFF.
    platform::BitmapSurface(bmp, px);
  }
  // The order matters: deselect the bitmap, delete the context, then delete the bitmap. px points
  // into the bitmap and must not be used afterwards.
  ~MemBitmap() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  // The stride is counted in pixels, not bytes, because it indexes uint32_t values. There is no
  // range check, so callers must stay within the size given to the constructor.
  uint32_t& At(int x, int y) { return px.pixels[size_t(y) * size_t(px.stride) + size_t(x)]; }
};

// Bit by bit from the truth table, independent of the drawing code's evaluator.
uint32_t TruthTable(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int bit = 0; bit < 24; ++bit) {
    // The three input bits form an index 0 to 7 with the brush as 4, the source as 2 and the
    // destination as 1. Code 0xCC has bits 2, 3, 6 and 7 set, exactly the indexes where the source
    // bit is 1, so it yields s.
    int i = int(((p >> bit) & 1) << 2 | ((s >> bit) & 1) << 1 | ((d >> bit) & 1));
    if ((code >> i) & 1) r |= 1u << bit;
  }
  return r;
}

// Paired by index with kDst. With the brush 0x963CF0, the first three pairs already produce all
// eight combinations of brush, source and destination bits: the first two give opposite bits, and
// 0xC0C0C0 over 0x808080 gives both-one and both-zero bits under brush ones and zeros alike. A
// wrong bit in any code's table therefore shows up.
const uint32_t kSrc[8] = {0x000000, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x123456, 0xFF00FF, 0x0F0F0F, 0xA5A5A5};
const uint32_t kDst[8] = {0xFFFFFF, 0x000000, 0x808080, 0x3C5A96, 0xFEDCBA, 0x00FF00, 0xF0F0F0, 0x5A5A5A};

TEST(RasterOps, EveryTernaryCodeOnColourBitmaps) {
  MemBitmap src(8, 1, false), dst(8, 1, false);
  HBRUSH brush = CreateSolidBrush(RGB(0x96, 0x3C, 0xF0));  // pixel 0x963CF0
  HBRUSH oldBrush = SelectObject(dst.dc, brush);
  // Each pass refills both rows first, because the blit of the previous code has overwritten the
  // destination.
  for (int code = 0; code < 256; ++code) {
    for (int i = 0; i < 8; ++i) {
      src.At(i, 0) = kSrc[i];
      dst.At(i, 0) = kDst[i];
    }
    // The ternary code sits in bits 16 to 23 of the operation. The low word is left 0, so the
    // result has to follow from the code byte alone.
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 8, 1, src.dc, 0, 0, DWORD(code) << 16));
    for (int i = 0; i < 8; ++i)
      ASSERT_EQ(dst.At(i, 0), TruthTable(uint8_t(code), 0x963CF0, kSrc[i], kDst[i]))
          << "code " << code << " pixel " << i;
  }
  SelectObject(dst.dc, oldBrush);
  DeleteObject(brush);
}

// Four columns and two rows cover each source and destination pair, and the two stock brushes
// supply a brush bit of 1 and of 0, so all eight table entries are reached for each code.
TEST(RasterOps, EveryTernaryCodeOnOneBitBitmaps) {
  MemBitmap src(4, 2, true), dst(4, 2, true);
  for (int brushIndex : {WHITE_BRUSH, BLACK_BRUSH}) {
    SelectObject(dst.dc, GetStockObject(brushIndex));
    uint32_t p = brushIndex == WHITE_BRUSH ? 0xFFFFFF : 0;
    for (int code = 0; code < 256; ++code) {
      for (int i = 0; i < 4; ++i) {
        // In row 0 the source reads 0, 1, 0, 1 and the destination 0, 0, 1, 1. Row 1 swaps the two
        // roles, so a blit that mishandles the second row cannot pass by repeating the first.
        src.At(i, 0) = dst.At(i, 1) = (i & 1) ? 0xFFFFFF : 0;
        src.At(i, 1) = dst.At(i, 0) = (i & 2) ? 0xFFFFFF : 0;
      }
      ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, DWORD(code) << 16));
      for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 4; ++i) {
          // The inputs are worked out again from the column number, as the destination pixels now
          // hold the result.
          uint32_t s = (y == 0 ? (i & 1) : (i & 2)) ? 0xFFFFFF : 0;
          uint32_t d = (y == 0 ? (i & 2) : (i & 1)) ? 0xFFFFFF : 0;
          ASSERT_EQ(dst.At(i, y), TruthTable(uint8_t(code), p, s, d)) << "code " << code;
        }
    }
  }
}

struct NamedOp {
  const char* name;
  DWORD rop;
  // Takes and returns 24-bit pixel values. A formula that uses ~ must mask with M, or the unused
  // top byte would be set and the comparison would fail.
  std::function<uint32_t(uint32_t p, uint32_t s, uint32_t d)> expect;
};

// Both the mask for the 24 colour bits and the value a set pixel has in a one-bit bitmap.
constexpr uint32_t M = 0xFFFFFF;
// The last two entries have no standard name and use the source as a selector. Code 0xB8 has bits
// 3, 4, 5 and 7 set: with the source at 1 the result equals the destination, with it at 0 the
// brush. Code 0xE2 has bits 1, 5, 6 and 7 set, which is the reverse choice.
const NamedOp kOps[] = {
    {"SRCCOPY", SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
    {"SRCPAINT", SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
    {"SRCAND", SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
    {"SRCINVERT", SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
    {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s & M; }},
    {"SRCERASE", SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d & M; }},
    {"NOTSRCERASE", NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d) & M; }},
    {"MERGECOPY", MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
    {"MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return (~s | d) & M; }},
    {"PATCOPY", PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
    {"PATPAINT", PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return (p | ~s | d) & M; }},
    {"PATINVERT", PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
    {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d & M; }},
    {"BLACKNESS", BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
    {"WHITENESS", WHITENESS, [](uint32_t, uint32_t, uint32_t) { return M; }},
    {"PaintWhereBlack", 0x00B8074A, [](uint32_t p, uint32_t s, uint32_t d) { return ((s & d) | (~s & p)) & M; }},
    {"PaintWhereWhite", 0x00E20746, [](uint32_t p, uint32_t s, uint32_t d) { return ((s & p) | (~s & d)) & M; }},
};

class NamedOpTest : public ::testing::TestWithParam<std::tuple<NamedOp, bool>> {};

// Here the full operation value is passed, low word included, and the result is held against a
// written formula rather than the truth table.
TEST_P(NamedOpTest, MatchesItsFormula) {
  const NamedOp& op = std::get<0>(GetParam());
  bool mono = std::get<1>(GetParam());
  MemBitmap src(8, 1, mono), dst(8, 1, mono);
  uint32_t p = mono ? 0xFFFFFF : 0x963CF0;
  HBRUSH brush = CreateSolidBrush(mono ? RGB(255, 255, 255) : RGB(0x96, 0x3C, 0xF0));
  HBRUSH oldBrush = SelectObject(dst.dc, brush);
  // Reduces a colour to a one-bit pixel by the top bit of red: 0x808080 becomes M and 0x123456
  // becomes 0.
  auto monoOf = [](uint32_t v) { return (v & 0x800000) ? M : 0u; };
  for (int i = 0; i < 8; ++i) {
    src.At(i, 0) = mono ? monoOf(kSrc[i]) : kSrc[i];
    dst.At(i, 0) = mono ? monoOf(kDst[i] ^ (i & 1 ? M : 0)) : kDst[i];
  }
  // The formula needs the destination as it was, so it is copied before the blit replaces it. The
  // source is not written and can be read afterwards.
  uint32_t before[8];
  for (int i = 0; i < 8; ++i) before[i] = dst.At(i, 0);
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 8, 1, src.dc, 0, 0, op.rop));
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(dst.At(i, 0), op.expect(p, src.At(i, 0), before[i])) << op.name << " pixel " << i;
  SelectObject(dst.dc, oldBrush);
  DeleteObject(brush);
}

// Pairs the 17 operations with both bitmap kinds, giving 34 tests.
INSTANTIATE_TEST_SUITE_P(Ops, NamedOpTest,
                         ::testing::Combine(::testing::ValuesIn(kOps), ::testing::Bool()),
                         [](const auto& info) {
                           // Test names have to be unique, so the bitmap kind is appended, as in
                           // SRCCOPY_OneBit and SRCCOPY_Colour.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_OneBit" : "_Colour");
                         });

TEST(Conversion, ColourToOneBitMarksTheSourceBackground) {
  MemBitmap src(4, 1, false), mask(4, 1, true);
  const uint32_t pixels[4] = {0xC0C0C0, 0xFFFFFF, 0x000000, 0xFF0000};
  for (int i = 0; i < 4; ++i) src.At(i, 0) = pixels[i];
  // The source context's background colour decides the conversion: a pixel equal to it becomes 1
  // and other colours become 0. It is a match and not a brightness threshold, which is why white
  // gives 0 in this pass.
  SetBkColor(src.dc, RGB(192, 192, 192));
  BitBlt(mask.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(mask.At(0, 0), M);
  EXPECT_EQ(mask.At(1, 0), 0u);
  EXPECT_EQ(mask.At(2, 0), 0u);
  EXPECT_EQ(mask.At(3, 0), 0u);
  // A second pass with the highlight as background, ORed in, marks white too.
  SetBkColor(src.dc, RGB(255, 255, 255));
  // SRCPAINT keeps the 1 that the first pass left at pixel 0, although grey no longer matches the
  // background. With SRCCOPY that pixel would fall back to 0.
  BitBlt(mask.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCPAINT);
  EXPECT_EQ(mask.At(0, 0), M);
  EXPECT_EQ(mask.At(1, 0), M);
  EXPECT_EQ(mask.At(2, 0), 0u);
  EXPECT_EQ(mask.At(3, 0), 0u);
}

TEST(Conversion, OneBitToColourUsesDestinationColours) {
  MemBitmap mask(2, 1, true);
  mask.At(0, 0) = M;
  mask.At(1, 0) = 0;
  TestScreen s(4, 1, 0x777777);
  SetTextColor(s.dc, RGB(255, 0, 0));
  SetBkColor(s.dc, RGB(0, 0, 255));
  // The two mask pixels land on columns 1 and 2. Columns 0 and 3 keep the fill colour, which shows
  // that the blit stays within its width.
  BitBlt(s.dc, 1, 0, 2, 1, mask.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(s.At(0, 0), 0x777777u);
  EXPECT_EQ(s.At(1, 0), 0x0000FFu);  // 1 -> background colour
  EXPECT_EQ(s.At(2, 0), 0xFF0000u);  // 0 -> text colour
  EXPECT_EQ(s.At(3, 0), 0x777777u);
}

TEST(Conversion, ScreenToOneBitUsesTheScreenContextsBackground) {
  TestScreen s(3, 1, 0x808080);
  s.px[1] = 0x00FF00;
  MemBitmap mask(3, 1, true);
  // The screen is the source here, so its background colour is the one compared; the colours of
  // the mask's context are left at their defaults.
  SetBkColor(s.dc, RGB(0, 255, 0));
  BitBlt(mask.dc, 0, 0, 3, 1, s.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(mask.At(0, 0), 0u);
  EXPECT_EQ(mask.At(1, 0), M);
  EXPECT_EQ(mask.At(2, 0), 0u);
}

// The embossing of a disabled image: a mask from the image, then the brush where it is 0.
TEST(Conversion, MaskThenPaintWhereBlack) {
  const uint32_t face = 0xC0C0C0, white = 0xFFFFFF;
  MemBitmap image(6, 4, false), mask(8, 6, true);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) image.At(x, y) = face;
  image.At(1, 1) = 0x000000;
  image.At(2, 1) = 0x800000;
  image.At(3, 2) = white;
  // The mask is one pixel larger than the image on each side. Starting from all ones makes that
  // border count as background, so the final blit leaves it alone.
  PatBlt(mask.dc, 0, 0, 8, 6, WHITENESS);
  SetBkColor(image.dc, RGB(192, 192, 192));
  BitBlt(mask.dc, 1, 1, 6, 4, image.dc, 0, 0, SRCCOPY);
  SetBkColor(image.dc, RGB(255, 255, 255));
  // After the two passes the mask is 0 just where the image is neither face colour nor white, here
  // the black and the dark red pixel.
  BitBlt(mask.dc, 1, 1, 6, 4, image.dc, 0, 0, SRCPAINT);

  TestScreen s(12, 10, face);
  // With black text and white background, mask zeros expand to 0x000000 and ones to 0xFFFFFF. The
  // operation works bit by bit, so other colours would mix brush and screen bits within a pixel.
  SetTextColor(s.dc, RGB(0, 0, 0));
  SetBkColor(s.dc, RGB(255, 255, 255));
  HBRUSH shadow = CreateSolidBrush(RGB(128, 128, 128));
  HBRUSH old = SelectObject(s.dc, shadow);
  BitBlt(s.dc, 2, 2, 8, 6, mask.dc, 0, 0, 0x00B8074A);
  SelectObject(s.dc, old);
  DeleteObject(shadow);
  // Image (1,1) and (2,1) sit at mask (2,2), (3,2), at screen (4,4), (5,4).
  EXPECT_EQ(s.Changed(face), (PointSet{{4, 4}, {5, 4}}));
  EXPECT_EQ(s.At(4, 4), 0x808080u);
}

TEST(Conversion, PaintWhereWhiteTakesTheBrushWhereTheMaskIsOne) {
  MemBitmap mask(3, 1, true);
  mask.At(0, 0) = M;
  mask.At(1, 0) = 0;
  mask.At(2, 0) = M;
  TestScreen s(3, 1, 0x445566);
  SetTextColor(s.dc, RGB(0, 0, 0));
  SetBkColor(s.dc, RGB(255, 255, 255));
  HBRUSH b = CreateSolidBrush(RGB(0xAA, 0xBB, 0xCC));
  HBRUSH old = SelectObject(s.dc, b);
  // Pixel 1 has mask 0 and keeps 0x445566, while its neighbours take the brush colour.
  BitBlt(s.dc, 0, 0, 3, 1, mask.dc, 0, 0, 0x00E20746);
  EXPECT_EQ(s.At(0, 0), 0xAABBCCu);
  EXPECT_EQ(s.At(1, 0), 0x445566u);
  EXPECT_EQ(s.At(2, 0), 0xAABBCCu);
  SelectObject(s.dc, old);
  DeleteObject(b);
}

TEST(Blit, OverlappingCopyWithinOneBitmap) {
  MemBitmap m(6, 1, false);
  for (int i = 0; i < 6; ++i) m.At(i, 0) = uint32_t(i + 1);
  // Source and destination overlap by four pixels, with the destination one to the right. A plain
  // left-to-right copy would read pixels it had just written and spread the first value, giving 1,
  // 1, 1, 1, 1, 1.
  BitBlt(m.dc, 1, 0, 5, 1, m.dc, 0, 0, SRCCOPY);
  const uint32_t want[6] = {1, 1, 2, 3, 4, 5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.At(i, 0), want[i]);
}

TEST(Blit, WindowOriginPicksTheImage) {
  // Images side by side, 16 wide: with the origin at 16 * 2, logical x 32 is image 2.
  MemBitmap strip(48, 1, false);
  // Gives each image its own red value: 0x010000, 0x020000 and 0x030000.
  for (int x = 0; x < 48; ++x) strip.At(x, 0) = uint32_t(0x010000 * (x / 16 + 1));
  SetWindowOrg(strip.dc, 32, 0);
  TestScreen s(16, 1, 0);
  // The origin is subtracted from the logical coordinate, so 32 - 32 starts at strip column 0; the
  // later blit from 64 starts at column 32, the third image.
  BitBlt(s.dc, 0, 0, 16, 1, strip.dc, 32, 0, SRCCOPY);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(s.At(x, 0), 0x010000u);
  BitBlt(s.dc, 0, 0, 16, 1, strip.dc, 64, 0, SRCCOPY);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(s.At(x, 0), 0x030000u);
}

TEST(Blit, SourceOutsideItsBitmapIsNotDrawn) {
  MemBitmap m(2, 2, false);
  m.At(0, 0) = m.At(1, 0) = m.At(0, 1) = m.At(1, 1) = 0xABCDEF;
  TestScreen s(6, 6, 0);
  // Screen pixel (x, y) reads source (x - 1, y - 1), which exists for x and y of 1 and 2. The
  // other pixels of the 6 x 6 area must stay untouched rather than turn black.
  BitBlt(s.dc, 0, 0, 6, 6, m.dc, -1, -1, SRCCOPY);
  EXPECT_EQ(s.Changed(0), RectPoints(1, 1, 3, 3));
}

TEST(Blit, StretchDoublesPixels) {
  MemBitmap m(2, 1, false);
  m.At(0, 0) = 0x111111;
  m.At(1, 0) = 0x222222;
  TestScreen s(4, 2, 0);
  StretchBlt(s.dc, 0, 0, 4, 2, m.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(s.At(0, 0), 0x111111u);
  EXPECT_EQ(s.At(1, 1), 0x111111u);
  EXPECT_EQ(s.At(2, 0), 0x222222u);
  EXPECT_EQ(s.At(3, 1), 0x222222u);
  // A negative width mirrors.
  StretchBlt(s.dc, 4, 0, -4, 1, m.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(s.At(0, 0), 0x222222u);
  EXPECT_EQ(s.At(1, 0), 0x222222u);
  EXPECT_EQ(s.At(2, 0), 0x111111u);
  EXPECT_EQ(s.At(3, 0), 0x111111u);
  // A destination far larger than the screen only costs what is visible.
  StretchBlt(s.dc, 0, 0, 30000, 30000, m.dc, 0, 0, 2, 1, NOTSRCCOPY);
  // Each source pixel now spans 15000 columns, so the visible four all show the left one,
  // inverted: ~0x111111 is 0xEEEEEE.
  EXPECT_EQ(s.At(0, 0), 0xEEEEEEu);
  EXPECT_EQ(s.At(3, 1), 0xEEEEEEu);
}

TEST(PatBlt, WhitenessBlacknessAndTheBrush) {
  TestScreen s(6, 4, 0x555555);
  EXPECT_TRUE(PatBlt(s.dc, 0, 0, 2, 4, WHITENESS));
  EXPECT_TRUE(PatBlt(s.dc, 2, 0, 2, 4, BLACKNESS));
  HBRUSH b = CreateSolidBrush(RGB(9, 8, 7));
  HBRUSH old = SelectObject(s.dc, b);
  EXPECT_TRUE(PatBlt(s.dc, 4, 0, 2, 4, PATCOPY));
  EXPECT_EQ(s.At(1, 3), 0xFFFFFFu);
  EXPECT_EQ(s.At(3, 0), 0x000000u);
  // A COLORREF keeps red in its low byte, while surface pixels keep it in the high one, so RGB(9,
  // 8, 7) reads back as 0x090807.
  EXPECT_EQ(s.At(5, 2), 0x090807u);
  EXPECT_FALSE(PatBlt(s.dc, 0, 0, 1, 1, SRCCOPY));  // needs a source
  SelectObject(s.dc, old);
  DeleteObject(b);
}

// ---- pattern brushes

// The toolbar's dither: one-bit image, colour 0 = face, 1 = highlight, rows alternately
// 0xAA and 0x55 with the bottom row (stored first) 0xAA.
HBRUSH MakeDither(COLORREF face, COLORREF highlight) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
  } info{};
  info.h.biSize = 40;
  info.h.biWidth = 8;
  info.h.biHeight = 8;
  info.h.biPlanes = 1;
  info.h.biBitCount = 1;
  // An RGBQUAD lists blue first, so the components go in reversed.
  info.colors[0] = RGBQUAD{GetBValue(face), GetGValue(face), GetRValue(face), 0};
  info.colors[1] = RGBQUAD{GetBValue(highlight), GetGValue(highlight), GetRValue(highlight), 0};
  // DIB rows are padded to four bytes: one byte carries the eight pixels and three are filler.
  BYTE rows[8 * 4] = {};
  for (int r = 0; r < 8; ++r) rows[r * 4] = (r % 2 == 0) ? 0xAA : 0x55;
  std::vector<uint32_t> screenPx(4, 0);
  // A throwaway 2 x 2 surface whose context CreateDIBitmap needs. The surface and its pixels are
  // locals, so the context is deleted before they go out of scope.
  platform::Surface screen{screenPx.data(), 2, 2, 2};
  HDC sdc = platform::CreateSurfaceDC(&screen, POINT{0, 0}, {RECT{0, 0, 2, 2}});
  HBITMAP bm = CreateDIBitmap(sdc, &info.h, CBM_INIT, rows,
                              reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteDC(sdc);
  HBRUSH brush = CreatePatternBrush(bm);
  // The bitmap is deleted before the brush is first used, so the brush must not depend on it. The
  // caller owns the returned brush.
  DeleteObject(bm);
  return brush;
}

class DitherTest : public ::testing::TestWithParam<POINT> {};

TEST_P(DitherTest, AlignedToTheWindowOrigin) {
  POINT origin = GetParam();
  const int w = 20, h = 12;
  TestScreen s(40, 30, 0, origin, {RECT{origin.x, origin.y, origin.x + w, origin.y + h}});
  HBRUSH dither = MakeDither(RGB(192, 192, 192), RGB(255, 255, 255));
  ASSERT_TRUE(dither);
  HBRUSH old = SelectObject(s.dc, dither);
  PatBlt(s.dc, 0, 0, w, h, PATCOPY);
  // The top row is the one stored last, 0x55, whose leftmost bit is 0. Client (0, 0) is therefore
  // face colour, and so is each pixel with an even x + y, wherever the window lies.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(s.At(origin.x + x, origin.y + y), ((x + y) & 1) ? 0xFFFFFFu : 0xC0C0C0u)
          << "client " << x << "," << y;
  // Shifting the brush origin by one column swaps the two colours.
  SetBrushOrg(s.dc, 1, 0);
  PatBlt(s.dc, 0, 0, w, h, PATCOPY);
  EXPECT_EQ(s.At(origin.x, origin.y), 0xFFFFFFu);
  SelectObject(s.dc, old);
  EXPECT_TRUE(DeleteObject(dither));
}

// Origins (1, 0) and (0, 1) have an odd sum, so a pattern aligned to the screen instead of the
// window would show its colours swapped.
INSTANTIATE_TEST_SUITE_P(Origins, DitherTest,
                         ::testing::Values(POINT{0, 0}, POINT{1, 0}, POINT{0, 1}, POINT{3, 5},
                                           POINT{13, 7}));

TEST(PatternBrush, OneBitPatternTakesTheContextColours) {
  BYTE bits[16] = {};
  // CreateBitmap rows are padded to two bytes, hence the step of 2. The high bit is the leftmost
  // pixel.
  for (int r = 0; r < 8; ++r) bits[r * 2] = 0xF0;  // left half 1, right half 0
  HBITMAP bm = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH b = CreatePatternBrush(bm);
  TestScreen s(8, 2, 0);
  SetTextColor(s.dc, RGB(255, 0, 0));
  SetBkColor(s.dc, RGB(0, 255, 0));
  HBRUSH old = SelectObject(s.dc, b);
  PatBlt(s.dc, 0, 0, 8, 2, PATCOPY);
  EXPECT_EQ(s.At(0, 0), 0x00FF00u);  // 1: background colour
  EXPECT_EQ(s.At(7, 1), 0xFF0000u);  // 0: text colour
  SelectObject(s.dc, old);
  DeleteObject(b);
  DeleteObject(bm);
}

// ---- clipping of window contexts

TEST(Clipping, DrawsOnlyInsideTheVisibleRectangles) {
  TestScreen s(12, 6, 0, POINT{0, 0}, {RECT{0, 0, 4, 4}, RECT{6, 1, 10, 6}});
  PatBlt(s.dc, 0, 0, 12, 6, WHITENESS);
  PointSet want = RectPoints(0, 0, 4, 4);
  for (auto p : RectPoints(6, 1, 10, 6)) want.insert(p);
  EXPECT_EQ(s.Changed(0), want);
}

TEST(Clipping, OverlappingVisibleRectanglesInvertOnce) {
  TestScreen s(8, 8, 0, POINT{0, 0}, {RECT{0, 0, 5, 5}, RECT{3, 3, 8, 8}});
  PatBlt(s.dc, 0, 0, 8, 8, DSTINVERT);
  for (auto [x, y] : s.Changed(0)) EXPECT_EQ(s.At(x, y), 0xFFFFFFu);
  // The two 5 x 5 squares share a 2 x 2 corner. Inverting that corner twice would turn it back to
  // 0 and drop it from the changed set, leaving 42 pixels instead of 46.
  EXPECT_EQ(s.Changed(0).size(), 25u + 25u - 4u);
}

TEST(Clipping, OriginAndClipMoveTogether) {
  TestScreen s(10, 10, 0, POINT{2, 2}, {RECT{2, 2, 6, 6}});
  // Client coordinates: outside maps to screen 6 to 10, just past the clip edge at 6. After the
  // move to (5, 5) it maps to 9 to 13 and meets the new clip at pixel (9, 9).
  RECT inside{0, 0, 4, 4}, outside{4, 4, 8, 8};
  EXPECT_TRUE(RectVisible(s.dc, &inside));
  EXPECT_FALSE(RectVisible(s.dc, &outside));
  PatBlt(s.dc, -2, -2, 20, 20, WHITENESS);
  EXPECT_EQ(s.Changed(0), RectPoints(2, 2, 6, 6));
  platform::SetSurfaceDCClip(s.dc, POINT{5, 5}, {RECT{5, 5, 10, 10}});
  EXPECT_TRUE(RectVisible(s.dc, &outside));
  PatBlt(s.dc, 0, 0, 1, 1, BLACKNESS);
  EXPECT_EQ(s.At(5, 5), 0u);
  EXPECT_EQ(s.At(2, 2), 0xFFFFFFu);
}

TEST(Clipping, IntersectAndExcludeClipRect) {
  TestScreen s(10, 10, 0, POINT{1, 1}, {RECT{1, 1, 10, 10}});
  EXPECT_EQ(IntersectClipRect(s.dc, 0, 0, 6, 6), SIMPLEREGION);
  // Cutting a hole leaves a region that one rectangle cannot describe. The bounding box ignores
  // the hole, so it still runs from 0 to 6 in client coordinates.
  EXPECT_EQ(ExcludeClipRect(s.dc, 2, 2, 4, 4), COMPLEXREGION);
  RECT box;
  EXPECT_EQ(GetClipBox(s.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 6);
  PatBlt(s.dc, 0, 0, 9, 9, WHITENESS);
  // The same areas in screen coordinates, each shifted by the origin (1, 1).
  PointSet want = RectPoints(1, 1, 7, 7);
  for (auto p : RectPoints(3, 3, 5, 5)) want.erase(p);
  EXPECT_EQ(s.Changed(0), want);
  // SaveDC / RestoreDC bring the wider clip back.
  TestScreen t(6, 6, 0);
  int saved = SaveDC(t.dc);
  IntersectClipRect(t.dc, 0, 0, 1, 1);
  RestoreDC(t.dc, saved);
  PatBlt(t.dc, 0, 0, 6, 6, WHITENESS);
  EXPECT_EQ(t.Changed(0).size(), 36u);
}

TEST(Clipping, EmptyVisibleListDrawsNothing) {
  // A list with one empty rectangle means that nothing is visible, unlike leaving the list out,
  // which lets the whole screen be drawn on.
  TestScreen s(4, 4, 0, POINT{0, 0}, {RECT{0, 0, 0, 0}});
  PatBlt(s.dc, 0, 0, 4, 4, WHITENESS);
  EXPECT_TRUE(s.Changed(0).empty());
  RECT r{0, 0, 4, 4};
  EXPECT_FALSE(RectVisible(s.dc, &r));
}

}  // namespace
