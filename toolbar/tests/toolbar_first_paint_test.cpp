// The first colour check after the library is loaded counts as a change. A process of its
// own, so nothing has painted before.
#include <gtest/gtest.h>

#include "display_link.h"
#include "toolbar_paint.h"

using namespace qzwgtb;

TEST(FirstPaint, CountsAsAColourChange) {
  ASSERT_TRUE(platform::InitWindowSystem(640, 480));
  EXPECT_EQ(kNoColour, CurrentDrawingState().lastSeen.face);
  EXPECT_EQ(kNoColour, CurrentDrawingState().lastSeen.frame);
  ASSERT_TRUE(AcquireDitherBrush());
  HBRUSH before = CurrentDrawingState().ditherBrush;
  ToolbarRecord rec;
  ImageSource loaded;
  loaded.imageCount = 1;
  loaded.module = HINSTANCE(0x7777);  // a "library-loaded" image that must be dropped
  loaded.bitmapName = 1;
  loaded.loadedBitmap = CreateBitmap(16, 15, 1, 1, nullptr);
  rec.imageSources.push_back(loaded);
  ColourCheck(rec);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), CurrentDrawingState().lastSeen.face);
  EXPECT_EQ(GetSysColor(COLOR_WINDOWFRAME), CurrentDrawingState().lastSeen.frame);
  EXPECT_NE(before, CurrentDrawingState().ditherBrush);  // rebuilt (new brush made first)
  EXPECT_FALSE(rec.imageSources[0].loadedBitmap);
  // A second check with unchanged colours changes nothing.
  HBRUSH rebuilt = CurrentDrawingState().ditherBrush;
  rec.imageSources[0].loadedBitmap = CreateBitmap(16, 15, 1, 1, nullptr);
  ColourCheck(rec);
  EXPECT_EQ(rebuilt, CurrentDrawingState().ditherBrush);
  EXPECT_TRUE(rec.imageSources[0].loadedBitmap);
  DeleteObject(rec.imageSources[0].loadedBitmap);
  ReleaseDitherBrush();
}
