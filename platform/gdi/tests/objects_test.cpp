// The object table, selection rules, stock objects and the bitmaps contexts make.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "gdi_test_support.h"

using namespace gditest;

namespace {

TEST(Objects, SelectAnswersThePreviousObject) {
  HDC dc = CreateCompatibleDC(HDC());
  ASSERT_TRUE(dc);
  // Handles start above the small numbers that a class background uses for colour index + 1, such
  // as the 16 in InvalidHandlesFailQuietly.
  EXPECT_GE(WORD(dc), 0x0100);
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HPEN first = SelectObject(dc, red);
  // A new context starts with the stock black pen, and the first selection hands it back.
  EXPECT_EQ(WORD(first), WORD(GetStockObject(BLACK_PEN)));
  EXPECT_EQ(WORD(SelectObject(dc, blue)), WORD(red));
  EXPECT_TRUE(DeleteObject(red));      // no longer selected
  EXPECT_FALSE(DeleteObject(blue));    // still selected
  // Putting the first pen back releases blue, which is what makes the next DeleteObject succeed.
  SelectObject(dc, first);
  EXPECT_TRUE(DeleteObject(blue));
  EXPECT_FALSE(DeleteObject(blue));    // already gone
  // The font slot is separate from the pen: its previous object is the default system font.
  HFONT f = SelectObject(dc, HFONT(WORD(GetStockObject(ANSI_VAR_FONT))));
  EXPECT_EQ(WORD(f), WORD(GetStockObject(SYSTEM_FONT)));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
}

TEST(Objects, RestoreDCPutsObjectsAndColoursBack) {
  HDC dc = CreateCompatibleDC(HDC());
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  int level = SaveDC(dc);
  EXPECT_EQ(level, 1);
  SelectObject(dc, red);
  SetTextColor(dc, RGB(1, 2, 3));
  SetWindowOrg(dc, 5, 6);
  // -1 means the most recently saved state. Restoring it takes that state off the stack, so the
  // same call fails further down.
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  // Both halves of the packed origin are zero again.
  EXPECT_EQ(GetWindowOrg(dc), 0u);
  // SelectObject answers what was held until now, so this shows that the restore brought back the
  // default white brush in place of red.
  EXPECT_EQ(WORD(SelectObject(dc, HBRUSH(WORD(GetStockObject(BLACK_BRUSH))))),
            WORD(GetStockObject(WHITE_BRUSH)));
  EXPECT_TRUE(DeleteObject(red));  // no longer held by the context
  EXPECT_FALSE(RestoreDC(dc, -1));  // nothing saved any more
  DeleteDC(dc);
}

TEST(Objects, StockObjectsAreNeverFreed) {
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  // Deleting a stock object reports success but does nothing; the GetObject call after it proves
  // that the brush is still there.
  EXPECT_TRUE(DeleteObject(white));
  LOGBRUSH lb{};
  ASSERT_EQ(GetObject(white, sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbStyle, BS_SOLID);
  EXPECT_EQ(lb.lbColor, RGB(255, 255, 255));
  GetObject(GetStockObject(LTGRAY_BRUSH), sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, RGB(192, 192, 192));
  GetObject(GetStockObject(NULL_BRUSH), sizeof lb, &lb);
  EXPECT_EQ(lb.lbStyle, BS_NULL);
  LOGPEN lp{};
  GetObject(GetStockObject(NULL_PEN), sizeof lp, &lp);
  EXPECT_EQ(lp.lopnStyle, PS_NULL);
  // 9 is a gap in the numbering of the stock objects, 99 lies beyond its end.
  EXPECT_FALSE(GetStockObject(9));  // no such stock object
  EXPECT_FALSE(GetStockObject(99));
}

TEST(Objects, NoLeaksAfterAFullRound) {
  int before = platform::LiveGdiObjectCount();
  HDC dc = CreateCompatibleDC(HDC());
  HBITMAP bm = CreateBitmap(8, 8, 1, 1, nullptr);
  HBITMAP old = SelectObject(dc, bm);
  HBRUSH br = CreatePatternBrush(bm);
  // The three are the context, the bitmap and the brush. The bitmap a fresh memory context holds
  // by default is not counted.
  EXPECT_EQ(platform::LiveGdiObjectCount(), before + 3);
  // The bitmap must be deselected first, or DeleteObject would refuse it and the final count would
  // be one too high.
  SelectObject(dc, old);
  DeleteObject(br);
  DeleteObject(bm);
  DeleteDC(dc);
  EXPECT_EQ(platform::LiveGdiObjectCount(), before);
}

TEST(Objects, InvalidHandlesFailQuietly) {
  EXPECT_FALSE(SelectObject(HDC(), GetStockObject(WHITE_PEN)));
  EXPECT_FALSE(DeleteObject(HGDIOBJ(0x0042)));
  EXPECT_EQ(GetObject(HGDIOBJ(0xFFF0), 0, nullptr), 0);
  EXPECT_FALSE(PatBlt(HDC(0x7777), 0, 0, 1, 1, WHITENESS));
  EXPECT_EQ(GetTextExtent(HDC(), "x", 1), 0u);
  RECT r{0, 0, 1, 1};
  // The brush is valid here, so the missing context alone causes the 0; the later call has a valid
  // context and a bad brush.
  EXPECT_EQ(FillRect(HDC(), &r, HBRUSH(WORD(GetStockObject(WHITE_BRUSH)))), 0);
  // A class background given as colour index + 1 is never taken for a brush.
  TestScreen s(2, 2, 0);
  EXPECT_EQ(FillRect(s.dc, &r, HBRUSH(16)), 0);
  EXPECT_TRUE(s.Changed(0).empty());
}

TEST(Bitmaps, OneBitmapInOneContextAtATime) {
  HDC a = CreateCompatibleDC(HDC()), b = CreateCompatibleDC(HDC());
  HBITMAP bm = CreateBitmap(4, 4, 1, 32, nullptr);
  HBITMAP oldA = SelectObject(a, bm);
  EXPECT_TRUE(oldA);
  // The bitmap is still held by the first context. The refusal leaves it there, so deleting it
  // fails too.
  EXPECT_FALSE(SelectObject(b, bm));
  EXPECT_FALSE(DeleteObject(bm));
  SelectObject(a, oldA);
  EXPECT_TRUE(SelectObject(b, bm));
  // A window context takes no bitmap.
  TestScreen s(2, 2, 0);
  EXPECT_FALSE(SelectObject(s.dc, HGDIOBJ(WORD(bm))));
  DeleteDC(a);
  DeleteDC(b);
  // The second context was deleted while it still held the bitmap; this works only because
  // DeleteDC releases what was selected.
  EXPECT_TRUE(DeleteObject(bm));
}

TEST(Bitmaps, CompatibleBitmapFollowsTheContext) {
  TestScreen s(2, 2, 0);
  BITMAP info{};
  HBITMAP colour = CreateCompatibleBitmap(s.dc, 24, 22);
  GetObject(colour, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 24);
  EXPECT_EQ(info.bmHeight, 22);
  EXPECT_GT(info.bmBitsPixel, 1);
  // A fresh memory context holds a one-bit bitmap, so its compatible bitmaps are one bit.
  HDC mem = CreateCompatibleDC(HDC());
  HBITMAP mono = CreateDiscardableBitmap(mem, 8, 8);
  GetObject(mono, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 1);
  // With a colour bitmap selected, the same context now makes colour bitmaps: the selected bitmap
  // decides, not the context's origin.
  HBITMAP old = SelectObject(mem, colour);
  HBITMAP colour2 = CreateCompatibleBitmap(mem, 3, 3);
  GetObject(colour2, sizeof info, &info);
  EXPECT_GT(info.bmBitsPixel, 1);
  // Releases the colour bitmap, so that the loop below can delete all three.
  SelectObject(mem, old);
  DeleteDC(mem);
  for (HBITMAP b : {colour, mono, colour2}) EXPECT_TRUE(DeleteObject(b));
  // A zero dimension yields a one-bit bitmap of width 1 instead of a failure, whereas CreateBitmap
  // refuses a negative width.
  HBITMAP empty = CreateCompatibleBitmap(s.dc, 0, 5);
  GetObject(empty, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 1);
  EXPECT_EQ(info.bmBitsPixel, 1);
  DeleteObject(empty);
  EXPECT_FALSE(CreateBitmap(-1, 4, 1, 1, nullptr));
}

TEST(Bitmaps, CreateBitmapReadsDeviceRows) {
  // One bit, rows padded to two bytes, 1 = white.
  const BYTE mono[4] = {0xA0, 0x00, 0x40, 0x00};
  HBITMAP m = CreateBitmap(3, 2, 1, 1, mono);
  platform::Surface px{};
  bool isMono = false;
  ASSERT_TRUE(platform::BitmapSurface(m, px, &isMono));
  EXPECT_TRUE(isMono);
  EXPECT_EQ(px.pixels[0], 0xFFFFFFu);
  EXPECT_EQ(px.pixels[1], 0u);
  EXPECT_EQ(px.pixels[2], 0xFFFFFFu);
  // Index 4 is the middle pixel of the second row, as the rows are three pixels apart.
  EXPECT_EQ(px.pixels[4], 0xFFFFFFu);
  // 24 bits: blue, green, red; rows padded to two bytes.
  const BYTE rgb[8] = {0x01, 0x02, 0x03, 0, 0x04, 0x05, 0x06, 0};
  HBITMAP c = CreateBitmap(1, 2, 1, 24, rgb);
  ASSERT_TRUE(platform::BitmapSurface(c, px, &isMono));
  EXPECT_FALSE(isMono);
  EXPECT_EQ(px.pixels[0], 0x030201u);
  EXPECT_EQ(px.pixels[1], 0x060504u);
  // 4 bits index the 16 standard colours.
  const BYTE four[2] = {0x9C, 0x00};
  HBITMAP f = CreateBitmap(2, 1, 1, 4, four);
  ASSERT_TRUE(platform::BitmapSurface(f, px));
  EXPECT_EQ(px.pixels[0], 0xFF0000u);
  EXPECT_EQ(px.pixels[1], 0x0000FFu);
  for (HBITMAP b : {m, c, f}) DeleteObject(b);
}

TEST(DeviceCaps, ScreenFigures) {
  std::vector<uint32_t> px(640 * 480);
  platform::Surface s{px.data(), 640, 480, 640};
  HDC dc = platform::CreateSurfaceDC(&s, POINT{0, 0}, {RECT{0, 0, 640, 480}});
  // Width and height come from the surface the context draws on.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 640);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 480);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT);
  DeleteDC(dc);
}

TEST(Png, WrittenPixelsReadBack) {
  std::vector<uint32_t> px{0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
  platform::Surface s{px.data(), 3, 2, 3};
  // The process number keeps test runs going on at the same time from writing to the same file.
  std::string path = (std::filesystem::temp_directory_path() /
                      ("gdi_png_" + std::to_string(getpid()) + ".png")).string();
  std::string error;
  ASSERT_TRUE(platform::WritePng(s, path, error)) << error;
  // The file is read back with libpng itself, so the check does not depend on the layer's own
  // code.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  image.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE needs the dimensions from the begin call and the format set above, so the
  // buffer can be sized only now. RGB means three bytes per pixel.
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  for (size_t i = 0; i < px.size(); ++i) {
    uint32_t got = (uint32_t(buf[i * 3]) << 16) | (uint32_t(buf[i * 3 + 1]) << 8) | buf[i * 3 + 2];
    EXPECT_EQ(got, px[i]) << i;
  }
  std::filesystem::remove(path);
  // A path that cannot be opened must give false and also fill in the error text.
  EXPECT_FALSE(platform::WritePng(s, "/nonexistent-dir/x.png", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
