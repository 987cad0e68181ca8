// Device-independent images and icons.
#include <gtest/gtest.h>

#include <cstring>

#include "gdi_test_support.h"

using namespace gditest;

namespace {

// A 4-bit image with the 16-entry colour table, as a bitmap resource holds it.
struct Dib4 {
  // The colour table must directly follow the header, because Info() passes the address of h as a
  // BITMAPINFO and the reader finds the colours behind it.
  BITMAPINFOHEADER h{};
  RGBQUAD colors[16]{};
  std::vector<BYTE> rows;
  Dib4(int w, int hgt) {
    h.biSize = 40;
    h.biWidth = w;
    h.biHeight = hgt;
    h.biPlanes = 1;
    h.biBitCount = 4;
    // Rows are padded to four bytes: 3 pixels take 12 bits and still use 4 bytes.
    rows.assign(size_t((w * 4 + 31) / 32 * 4 * hgt), 0);
  }
  void Set(int x, int yTop, int index) {  // y counted from the top
    int stride = (h.biWidth * 4 + 31) / 32 * 4;
    // Rows are stored bottom-up with two pixels to a byte, the left one in the high half. In the 3
    // by 2 sample, Set(2, 0, 7) changes byte 5 to 0x70. The other half of the byte is kept, so the
    // order of calls does not matter. The index must fit in four bits.
    BYTE& b = rows[size_t((h.biHeight - 1 - yTop) * stride + x / 2)];
    b = (x & 1) ? BYTE((b & 0xF0) | index) : BYTE((b & 0x0F) | (index << 4));
  }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&h); }
  std::vector<BYTE> Packed() const {
    // 40 bytes of header, 64 of colours, then the rows; the sample comes to 112 bytes.
    std::vector<BYTE> out(sizeof h + sizeof colors + rows.size());
    std::memcpy(out.data(), &h, sizeof h);
    std::memcpy(out.data() + sizeof h, colors, sizeof colors);
    std::memcpy(out.data() + sizeof h + sizeof colors, rows.data(), rows.size());
    return out;
  }
};

// The top row is red, blue, grey and the bottom row grey, grey, red, so an image flipped or
// mirrored by mistake fails ExpectSample. RGBQUAD lists blue first, then green and red.
Dib4 SampleImage() {
  Dib4 d(3, 2);
  d.colors[1] = RGBQUAD{0, 0, 255, 0};        // red
  d.colors[2] = RGBQUAD{255, 0, 0, 0};        // blue
  d.colors[7] = RGBQUAD{192, 192, 192, 0};    // light grey
  d.Set(0, 0, 1);
  d.Set(1, 0, 2);
  d.Set(2, 0, 7);
  d.Set(0, 1, 7);
  d.Set(1, 1, 7);
  d.Set(2, 1, 1);
  return d;
}

// x0 and y0 are where the sample's top left corner should lie on the surface.
void ExpectSample(const platform::Surface& s, int x0, int y0) {
  auto at = [&](int x, int y) { return s.pixels[size_t(y0 + y) * size_t(s.stride) + size_t(x0 + x)]; };
  EXPECT_EQ(at(0, 0), 0xFF0000u);
  EXPECT_EQ(at(1, 0), 0x0000FFu);
  EXPECT_EQ(at(2, 0), 0xC0C0C0u);
  EXPECT_EQ(at(0, 1), 0xC0C0C0u);
  EXPECT_EQ(at(2, 1), 0xFF0000u);
}

TEST(Dib, CreateDIBitmapReadsBottomUpRows) {
  Dib4 d = SampleImage();
  TestScreen screen(2, 2, 0);
  HBITMAP bm = CreateDIBitmap(screen.dc, &d.h, CBM_INIT, d.rows.data(), d.Info(), DIB_RGB_COLORS);
  ASSERT_TRUE(bm);
  platform::Surface px{};
  ASSERT_TRUE(platform::BitmapSurface(bm, px));
  EXPECT_EQ(px.width, 3);
  EXPECT_EQ(px.height, 2);
  ExpectSample(px, 0, 0);
  DeleteObject(bm);
}

TEST(Dib, MappedColourTableChangesTheColours) {
  Dib4 d = SampleImage();
  // Stored as blue, green, red, so the pixel must read 0x102030.
  d.colors[7] = RGBQUAD{0x30, 0x20, 0x10, 0};  // light grey replaced by another face colour
  TestScreen screen(2, 2, 0);
  HBITMAP bm = CreateDIBitmap(screen.dc, &d.h, CBM_INIT, d.rows.data(), d.Info(), DIB_RGB_COLORS);
  platform::Surface px{};
  ASSERT_TRUE(platform::BitmapSurface(bm, px));
  // Index 2 is the last pixel of the top row, which uses colour 7.
  EXPECT_EQ(px.pixels[2], 0x102030u);
  DeleteObject(bm);
}

TEST(Dib, StretchDIBitsAtOwnSizeThroughAMemoryContext) {
  Dib4 d = SampleImage();
  TestScreen screen(2, 2, 0);
  HBITMAP target = CreateDiscardableBitmap(screen.dc, 8, 6);
  HDC mem = CreateCompatibleDC(screen.dc);
  HBITMAP old = SelectObject(mem, target);
  // The return value is the number of rows copied.
  EXPECT_EQ(StretchDIBits(mem, 2, 1, 3, 2, 0, 0, 3, 2, d.rows.data(), d.Info(), DIB_RGB_COLORS,
                          SRCCOPY),
            2);
  // The bitmap has to leave the context before DeleteObject can free it.
  SelectObject(mem, old);
  DeleteDC(mem);
  platform::Surface px{};
  ASSERT_TRUE(platform::BitmapSurface(target, px));
  ExpectSample(px, 2, 1);
  // A pixel beside the destination must stay untouched, so the image was placed and not spread
  // over the whole bitmap.
  EXPECT_EQ(px.pixels[0], 0u);
  DeleteObject(target);
}

TEST(Dib, OneBitImageTakesItsTableColours) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[2];
  } info{};
  info.h.biSize = 40;
  info.h.biWidth = 2;
  info.h.biHeight = 1;
  info.h.biPlanes = 1;
  info.h.biBitCount = 1;
  info.c[0] = RGBQUAD{0, 255, 0, 0};
  info.c[1] = RGBQUAD{0, 0, 255, 0};
  // The leftmost pixel is the highest bit: 0x40 is 01 followed by zeros. The row is padded to four
  // bytes.
  BYTE row[4] = {0x40, 0, 0, 0};  // pixel 0 -> colour 0, pixel 1 -> colour 1
  TestScreen s(4, 1, 0x777777);
  StretchDIBits(s.dc, 1, 0, 2, 1, 0, 0, 2, 1, row, reinterpret_cast<const BITMAPINFO*>(&info),
                DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(s.At(0, 0), 0x777777u);
  EXPECT_EQ(s.At(1, 0), 0x00FF00u);
  EXPECT_EQ(s.At(2, 0), 0xFF0000u);
}

TEST(Dib, PackedImagesAreChecked) {
  std::vector<BYTE> packed = SampleImage().Packed();
  HBITMAP bm = platform::CreateBitmapFromPackedDIB(packed.data(), packed.size());
  ASSERT_TRUE(bm);
  platform::Surface px{};
  platform::BitmapSurface(bm, px);
  ExpectSample(px, 0, 0);
  DeleteObject(bm);
  // One byte short of the rows, then one byte short of the 40-byte header.
  EXPECT_FALSE(platform::CreateBitmapFromPackedDIB(packed.data(), packed.size() - 1));
  EXPECT_FALSE(platform::CreateBitmapFromPackedDIB(packed.data(), 39));
  std::vector<BYTE> bad = packed;
  // Byte 14 is the low byte of biBitCount.
  bad[14] = 3;  // 3 bits per pixel
  EXPECT_FALSE(platform::CreateBitmapFromPackedDIB(bad.data(), bad.size()));
  bad = packed;
  // Bytes 4 to 6 are the low bytes of biWidth, making it 16777215, far more than the rows supply.
  bad[4] = 0xFF;  // an absurd width
  bad[5] = 0xFF;
  bad[6] = 0xFF;
  EXPECT_FALSE(platform::CreateBitmapFromPackedDIB(bad.data(), bad.size()));
}

TEST(Dib, DamagedImagesNeverReadOutside) {
  // Every truncation and a run of damaged headers: each is refused or decoded within its
  // bytes (the sanitizer build checks the reads).
  std::vector<BYTE> packed = SampleImage().Packed();
  for (size_t n = 0; n <= packed.size(); ++n) {
    // Each cut gets a vector of exactly its own length, so that a read past the end leaves the
    // allocation and the sanitizer can see it.
    std::vector<BYTE> cut(packed.begin(), packed.begin() + ptrdiff_t(n));
    HBITMAP b = platform::CreateBitmapFromPackedDIB(cut.data(), cut.size());
    // Only the complete image may be accepted; a header with a partial table or partial rows is
    // refused.
    EXPECT_EQ(bool(b), n == packed.size()) << n;
    if (b) DeleteObject(b);
  }
  // A fixed seed makes each run damage the same bytes, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::vector<BYTE> bad = packed;
    for (int k = 0; k < 3; ++k) {
      seed = seed * 1103515245u + 12345u;
      // The modulus keeps the damage within the header. The same offset may come up twice in a
      // round, so up to three bytes change.
      bad[(seed >> 8) % 40] = BYTE(seed >> 24);
    }
    // Either outcome is allowed here; what is decoded only has to be freed again.
    if (HBITMAP b = platform::CreateBitmapFromPackedDIB(bad.data(), bad.size())) DeleteObject(b);
    if (HICON i = platform::CreateIconFromPackedDIB(bad.data(), bad.size())) DestroyIcon(i);
  }
}

// ---- icons

constexpr uint32_t kScreen = 0x336699;

// 32 x 32: the left half transparent (mask 1) except one inverting pixel, the right half red.
HICON SampleIcon() {
  // Mask rows take 4 bytes for 32 pixels. Colour rows take 96 bytes, blue first, so offset 2
  // within a pixel is red.
  std::vector<BYTE> andBits(4 * 32, 0), xorBits(32 * 32 * 3 + 0, 0);
  for (int y = 0; y < 32; ++y) {
    andBits[size_t(y * 4)] = 0xFF;
    andBits[size_t(y * 4 + 1)] = 0xFF;
    for (int x = 16; x < 32; ++x) xorBits[size_t((y * 32 + x) * 3 + 2)] = 0xFF;
  }
  // Where the mask is 1 the colour is XORed onto the screen, so a nonzero colour there inverts
  // instead of being transparent.
  xorBits[size_t((5 * 32 + 3) * 3)] = 0xFF;  // (3,5): screen XOR blue
  return CreateIcon(HINSTANCE(), 32, 32, 1, 24, andBits.data(), xorBits.data());
}

TEST(Icons, DrawIconKeepsTheScreenWhereTheMaskIsSet) {
  HICON icon = SampleIcon();
  ASSERT_TRUE(icon);
  TestScreen s(40, 40, kScreen);
  EXPECT_TRUE(DrawIcon(s.dc, 4, 2, icon));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      uint32_t want = kScreen;
      int ix = x - 4, iy = y - 2;
      if (ix >= 16 && ix < 32 && iy >= 0 && iy < 32) want = 0xFF0000;
      // With the icon at (4,2) this is screen pixel (7,7), expected as 0x336666.
      if (ix == 3 && iy == 5) want = kScreen ^ 0x0000FF;
      ASSERT_EQ(s.At(x, y), want) << x << "," << y;
    }
  EXPECT_TRUE(DestroyIcon(icon));
  // The first call ended the handle, so the second has to fail.
  EXPECT_FALSE(DestroyIcon(icon));
}

TEST(Icons, DrawIconIsClipped) {
  HICON icon = SampleIcon();
  TestScreen s(40, 40, kScreen, POINT{0, 0}, {RECT{0, 0, 30, 10}});
  DrawIcon(s.dc, 0, 0, icon);
  for (auto [x, y] : s.Changed(kScreen)) EXPECT_TRUE(x < 30 && y < 10);
  // The loop above would also pass if nothing were drawn; this pixel lies in the red half and in
  // the last row of the clip, and must be there.
  EXPECT_EQ(s.At(20, 9), 0xFF0000u);
  DestroyIcon(icon);
}

TEST(Icons, FromAnIconImageResource) {
  // 4-bit colour image of 32 x 32, then its one-bit mask, both bottom-up.
  Dib4 d(32, 64);
  d.h.biHeight = 64;
  d.colors[12] = RGBQUAD{255, 0, 0, 0};  // blue
  std::vector<BYTE> packed(40 + 64);
  std::memcpy(packed.data(), &d.h, 40);
  std::memcpy(packed.data() + 40, d.colors, 64);
  // The mask starts all ones and the image all zero, which leaves the screen unchanged everywhere.
  std::vector<BYTE> image(16 * 32, 0), mask(4 * 32, 0xFF);
  // Top row (stored last) of the image: blue in its first 8 pixels, opaque there.
  for (int i = 0; i < 4; ++i) image[size_t(31 * 16 + i)] = 0xCC;
  // One mask byte covers 8 pixels, the same ones that the four bytes of 0xCC (colour 12 twice in
  // each) turn blue.
  mask[31 * 4] = 0x00;
  packed.insert(packed.end(), image.begin(), image.end());
  packed.insert(packed.end(), mask.begin(), mask.end());
  HICON icon = platform::CreateIconFromPackedDIB(packed.data(), packed.size());
  ASSERT_TRUE(icon);
  TestScreen s(32, 32, kScreen);
  DrawIcon(s.dc, 0, 0, icon);
  // Exactly the 8 pixels of the top row may differ, which also shows that both parts were read
  // bottom-up.
  EXPECT_EQ(s.Changed(kScreen), RectPoints(0, 0, 8, 1));
  EXPECT_EQ(s.At(0, 0), 0x0000FFu);
  DestroyIcon(icon);
  EXPECT_FALSE(platform::CreateIconFromPackedDIB(packed.data(), packed.size() - 1));
}

}  // namespace
