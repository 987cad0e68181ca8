// LoadBitmap and LoadIcon: resources turned into the drawing part's bitmaps and icons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "surface.h"
#include "test_support.h"
#include "windows.h"

using kernel_test::TempDir;

namespace {

// Compiles a resource script into a library file, loads it, and compares what LoadBitmap and
// LoadIcon return with known pixels. The fixture gives each test a freshly loaded module and a
// memory device context, into which bitmaps are selected so that GetPixel can read them. The icon
// tests also pin down lifetime: repeated loads share one handle, and that handle lives until the
// last user of the module frees it.
class ImageResources : public ::testing::Test {
 protected:
  // The images go into dir_ first, since Compile is given that directory along with the script. A
  // failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    kernel_test::WriteFullScriptImages(dir_);
    const auto bytes = kernel_test::Compile(kernel_test::FullScript(), dir_.path());
    path_ = dir_.Write("TAVENLL.ENG", bytes);
    module_ = LoadLibrary(path_.c_str());
    ASSERT_GE(WORD(module_), 32);
    dc_ = CreateCompatibleDC(HDC());
    ASSERT_NE(WORD(dc_), 0);
  }
  void TearDown() override {
    DeleteDC(dc_);
    FreeLibrary(module_);
  }
  TempDir dir_;
  std::string path_;
  HINSTANCE module_;
  HDC dc_;
};

TEST_F(ImageResources, LoadBitmapGivesTheStripPixelForPixel) {
  HBITMAP strip = LoadBitmap(module_, MAKEINTRESOURCE(5000));
  ASSERT_NE(WORD(strip), 0);
  BITMAP info{};
  ASSERT_GT(GetObject(strip, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 144);
  EXPECT_EQ(info.bmHeight, 15);
  HBITMAP old = SelectObject(dc_, strip);
  const COLORREF colours[] = {RGB(0xC0, 0xC0, 0xC0), RGB(0x80, 0x80, 0x80), RGB(0xFF, 0xFF, 0xFF),
                              RGB(0, 0, 0), RGB(0xFF, 0, 0)};
  // The steps sample rows 0, 7 and 14 and twelve columns that touch all nine 16-pixel cells. At x
  // = 26, y = 7 the index is (1 + 7 + 26) % 5 = 4, which is red.
  for (int y = 0; y < 15; y += 7)
    for (int x = 0; x < 144; x += 13) EXPECT_EQ(GetPixel(dc_, x, y), colours[(x / 16 + y + x) % 5]) << x << "," << y;
  // The old bitmap goes back first, because a bitmap still selected into a device context must not
  // be deleted.
  SelectObject(dc_, old);
  DeleteObject(strip);
  EXPECT_EQ(WORD(LoadBitmap(module_, MAKEINTRESOURCE(4999))), 0);
  EXPECT_EQ(WORD(LoadBitmap(module_, "LIGHT")), 0) << "an icon is no bitmap";
}

TEST_F(ImageResources, LoadIconDrawsThroughItsMask) {
  HICON arrow = LoadIcon(module_, MAKEINTRESOURCE(5100));
  ASSERT_NE(WORD(arrow), 0);
  std::vector<uint8_t> green(32 * 32 * 3);
  // Green is the middle byte of each pixel, so the fill is the same in RGB or BGR order.
  for (size_t i = 0; i < green.size(); i += 3) green[i + 1] = 0xFF;
  HBITMAP canvas = CreateBitmap(32, 32, 1, 24, green.data());
  HBITMAP old = SelectObject(dc_, canvas);
  ASSERT_TRUE(DrawIcon(dc_, 0, 0, arrow));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Pixels outside the mask must keep the green canvas: (5,5) is red, (1,5) black, and (20,20)
      // stays green because it lies below row 14.
      const bool drawn = y < 15 && (x == y || x < 2);
      const COLORREF expected = !drawn ? RGB(0, 0xFF, 0) : (x == y ? RGB(0xFF, 0, 0) : RGB(0, 0, 0));
      ASSERT_EQ(GetPixel(dc_, x, y), expected) << x << "," << y;
    }
  SelectObject(dc_, old);
  DeleteObject(canvas);
  DestroyIcon(arrow);
  HICON light = LoadIcon(module_, "light");
  EXPECT_NE(WORD(light), 0) << "by name, without regard to case";
  DestroyIcon(light);
  EXPECT_EQ(WORD(LoadIcon(module_, MAKEINTRESOURCE(5101))), 0);
}

TEST_F(ImageResources, LoadIconHandsOutOneIconPerResource) {
  const HICON first = LoadIcon(module_, MAKEINTRESOURCE(5100));
  ASSERT_NE(WORD(first), 0);
  // Counted after the first load, so the 100 repeats below must add nothing.
  const int objects = platform::LiveGdiObjectCount();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(LoadIcon(module_, MAKEINTRESOURCE(5100)), first);
  EXPECT_EQ(LoadIcon(module_, "LIGHT"), LoadIcon(module_, "light"));
  EXPECT_LE(platform::LiveGdiObjectCount(), objects + 1) << "only LIGHT is new";
  // Freeing the library destroys its icons; a load after that makes them afresh.
  const HICON light = LoadIcon(module_, "LIGHT");
  HINSTANCE again = LoadLibrary(path_.c_str());
  ASSERT_EQ(again, module_) << "the same file loaded twice is one module";
  FreeLibrary(again);  // one user left: the icons stay
  EXPECT_EQ(LoadIcon(module_, "LIGHT"), light);
  FreeLibrary(module_);
  EXPECT_FALSE(DrawIcon(dc_, 0, 0, light)) << "destroyed with its module";
  // Loaded again so that TearDown has a live module to free.
  module_ = LoadLibrary(path_.c_str());
  ASSERT_GE(WORD(module_), 32);
  EXPECT_NE(WORD(LoadIcon(module_, "LIGHT")), 0);
}

TEST(SystemIcons, NullInstanceGivesTheSystemIcons) {
  for (LPCSTR id : {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK}) {
    HICON icon = LoadIcon(HINSTANCE(), id);
    EXPECT_NE(WORD(icon), 0);
    DestroyIcon(icon);
  }
  EXPECT_EQ(WORD(LoadIcon(HINSTANCE(), MAKEINTRESOURCE(32600))), 0);
}

}  // namespace
