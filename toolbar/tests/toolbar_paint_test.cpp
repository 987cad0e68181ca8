// The painted looks of toolbar buttons, pixel by pixel, on a memory context, with test
// images loaded from a resource container; the colour map; the colour check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "display_link.h"
#include "surface.h"
#include "test_images.h"
#include "toolbar_paint.h"
#include "toolbar_window.h"

using namespace qzwgtb;
using namespace toolbar_test;

namespace {

// Painted results are told from untouched pixels by this value alone, so it must differ from each
// colour a test expects to be painted.
constexpr COLORREF kMarker = RGB(1, 2, 3);  // what the target holds where nothing is drawn
// The target has to reach at least one pixel past the cells on each side, because ExpectCell also
// reads the columns and rows just outside a cell.
constexpr int kWidth = 120, kHeight = 27;
constexpr int kCellX = 8, kCellY = 2;        // first cell, band centred in 27 pixels

// mkdtemp replaces the X characters in place, so it needs the string's own writable buffer. An
// empty TMPDIR counts as unset, and a failure gives an empty string, which SetUp asserts against.
std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/toolbar_paint_XXXXXX";
  char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

// The colours are read when an instance is made and do not follow later changes. After
// SetSysColors a new instance is needed, which is why FramePixel, Drawn and Dither each make their
// own per call.
struct SysColours {
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
};

// Gives each test a marker-filled memory context, a container with two image strips, one user
// count on each shared drawing resource, and a record with four images. Tests describe buttons,
// call Paint and read pixels back from dc_.
class PaintTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::InitWindowSystem(640, 480));
    RegisterToolbarClass();
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/images.res";
    // Resource 5000 holds four images and 5001 holds two. Id 4242 is left out on purpose; other
    // tests use it as the missing resource.
    ASSERT_TRUE(WriteFile(path_, MakeContainer({{5000, MakeImageStrip(4)},
                                                {5001, MakeImageStrip(2)}})));
    module_ = LoadLibrary(path_.c_str());
    // LoadLibrary reports failure as a value below 32, not just as null. TearDown uses the same
    // limit to decide whether there is a module to free.
    ASSERT_GE(WORD(module_), 32);
    ASSERT_TRUE(AcquireDitherBrush());
    ASSERT_TRUE(AcquireSurfaces());
    // The bitmap is made compatible with the screen, not with the memory context: a new memory
    // context holds a monochrome bitmap, and a bitmap compatible with it would lose the colours.
    HDC screen = GetDC(HWND());
    target_ = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(HWND(), screen);
    ASSERT_TRUE(target_);
    dc_ = CreateCompatibleDC(HDC());
    ASSERT_TRUE(dc_);
    // The context's original bitmap is kept because it must be selected back before target_ can be
    // deleted.
    before_ = SelectObject(dc_, target_);
    ASSERT_TRUE(before_);
    Clear();
    // AddImages returns the index of the first image it added, so the first source of a fresh
    // record starts at 0 and the next one at 4.
    ASSERT_EQ(0, AddImages(rec_, 4, module_, 5000));
  }

  void TearDown() override {
    DropLoadedImages(rec_);
    ReleaseSurfaces();
    ReleaseDitherBrush();
    if (dc_) {
      // A bitmap cannot be deleted while it is selected into a context, so the original goes back
      // first and target_ is deleted afterwards.
      SelectObject(dc_, before_);
      DeleteDC(dc_);
    }
    if (target_) DeleteObject(target_);
    if (WORD(module_) >= 32) FreeLibrary(module_);
    // The file has to go before the directory, since rmdir removes empty directories only.
    if (!path_.empty()) unlink(path_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }

  // Fills the target with the marker by drawing an empty string with an opaque rectangle, which
  // paints the background colour. Tests that paint more than once call it in between, so that old
  // pixels cannot pass for new ones.
  void Clear() {
    RECT all{0, 0, kWidth, kHeight};
    SetBkColor(dc_, kMarker);
    ExtTextOut(dc_, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
  }

  // Runs the colour check before drawing, so that a changed system colour takes effect in this
  // very paint. It replaces the record's buttons but not its images, does not clear the target,
  // and returns what DrawItems reports.
  bool Paint(std::vector<ToolbarButton> buttons) {
    rec_.buttons = std::move(buttons);
    ColourCheck(rec_);
    return DrawItems(dc_, rec_, kHeight);
  }

  COLORREF Px(int x, int y) { return GetPixel(dc_, x, y); }

  // Compares the cell at (kCellX, kCellY) with `expected(i, j)`; reports the first misses.
  void ExpectCell(const std::function<COLORREF(int, int)>& expected, int cellX = kCellX) {
    // Mismatches are all counted, but just the first eight are printed; the increment sits behind
    // the comparison, so matching pixels do not use up the quota.
    int misses = 0;
    for (int j = 0; j < kCellHeight; ++j)
      for (int i = 0; i < kCellWidth; ++i) {
        COLORREF want = expected(i, j), got = Px(cellX + i, kCellY + j);
        if (want != got && ++misses <= 8)
          ADD_FAILURE() << "cell pixel (" << i << "," << j << "): expected " << std::hex
                        << want << " got " << got;
      }
    EXPECT_EQ(0, misses);
    // The cell's drawing stays inside it.
    for (int j = 0; j < kHeight; ++j) {
      // The columns on both sides must still hold the marker over the full height. A cell with a
      // directly adjoining painted neighbour therefore cannot be checked with this helper.
      EXPECT_EQ(kMarker, Px(cellX - 1, j)) << j;
      EXPECT_EQ(kMarker, Px(cellX + kCellWidth, j)) << j;
    }
    for (int i = cellX; i < cellX + kCellWidth; ++i) {
      EXPECT_EQ(kMarker, Px(i, kCellY - 1));
      EXPECT_EQ(kMarker, Px(i, kCellY + kCellHeight));
    }
  }

  std::string dir_, path_;
  HINSTANCE module_;
  HBITMAP target_, before_;
  HDC dc_;
  ToolbarRecord rec_;
};

// Looks of the frame: corners in face, outline in frame, then either the pressed lines or
// the highlight and the two-pixel shadow of an up button.
COLORREF FramePixel(int i, int j, bool pressed) {
  SysColours c;
  const int w = kCellWidth, h = kCellHeight;
  bool corner = (i == 0 || i == w - 1) && (j == 0 || j == h - 1);
  // Corners also satisfy the outline test below, so they have to be decided first.
  if (corner) return c.face;
  if (i == 0 || i == w - 1 || j == 0 || j == h - 1) return c.frame;
  // A pressed button has a single shadow line along the top and left, and plain face at the right
  // and bottom.
  if (pressed) return (i == 1 || j == 1) ? c.shadow : c.face;
  if (i == w - 2 || j == h - 2) return c.shadow;                                  // outer
  // The inner shadow starts at 2, which leaves the ends of the highlight lines visible. With a
  // width of 24, (21,1) is highlight, (21,2) is inner shadow, and (22,1) is already outer shadow.
  if ((i == w - 3 && j >= 2 && j <= h - 3) || (j == h - 3 && i >= 2 && i <= w - 3))
    return c.shadow;                                                              // inner
  if ((i == 1 && j <= h - 3) || (j == 1 && i <= w - 3)) return c.highlight;
  return c.face;
}

// Test image k's pixel at (i, j) relative to its place, if inside the image.
bool ImageAt(int k, int i, int j, COLORREF& out) {
  // Outside the 16 by 15 image the result is false and `out` is left unset, so callers must test
  // the result before they use the colour.
  if (i < 0 || j < 0 || i >= 16 || j >= 15) return false;
  out = Mapped(TestPixel(k, i, j));
  return true;
}

// An image pixel that the mask counts as drawn: not face and not highlight after mapping.
bool Drawn(int k, int i, int j) {
  COLORREF c;
  SysColours s;
  // The bounds test comes first, because c has no value outside the image. Face and highlight
  // pixels count as background: the dither, emboss or face shows through them.
  return ImageAt(k, i, j, c) && c != s.face && c != s.highlight;
}

// The pattern is fixed to target coordinates, not to the cell. Since kCellX + kCellY is 10, cell
// pixel (2,2) sums to 14 and is face, while (3,2) sums to 15 and is highlight. It fits cells at
// kCellX; one starting an odd distance away would have the opposite phase.
COLORREF Dither(int cellI, int cellJ) {
  SysColours s;
  return ((kCellX + cellI + kCellY + cellJ) % 2) ? s.highlight : s.face;
}

// Several tests compare against literal colours such as RGB(192, 192, 192), so they rely on these
// defaults being in force.
TEST_F(PaintTest, DefaultColoursAreTheUsualOnes) {
  SysColours s;
  EXPECT_EQ(RGB(192, 192, 192), s.face);
  EXPECT_EQ(RGB(128, 128, 128), s.shadow);
  EXPECT_EQ(RGB(255, 255, 255), s.highlight);
  EXPECT_EQ(RGB(0, 0, 0), s.frame);
}

// The image sits at (3,3) in the cell and covers the face completely, its grey ground included. It
// spans columns 3 to 18 and so stays clear of the shadow in columns 21 and 22.
TEST_F(PaintTest, UpButton) {
  ASSERT_TRUE(Paint({{0, 1, QZTB_STATE_ENABLED, 0}}));
  ExpectCell([](int i, int j) {
    COLORREF img;
    if (ImageAt(0, i - 3, j - 3, img)) return img;
    return FramePixel(i, j, false);
  });
  // Spot checks of the look in words.
  SysColours s;
  EXPECT_EQ(s.face, Px(kCellX, kCellY));                      // corner
  EXPECT_EQ(s.frame, Px(kCellX + 1, kCellY));                 // outline
  EXPECT_EQ(s.highlight, Px(kCellX + 1, kCellY + 1));         // highlight
  EXPECT_EQ(s.shadow, Px(kCellX + 22, kCellY + 10));          // shadow, two pixels
  EXPECT_EQ(s.shadow, Px(kCellX + 21, kCellY + 10));
  EXPECT_EQ(RGB(0, 0, 0), Px(kCellX + 3 + 2, kCellY + 3 + 2));  // image's black frame
}

// Pressing moves the image one pixel right and down, from (3,3) to (4,4), and swaps the raised
// edges for the pressed lines.
TEST_F(PaintTest, PressedButton) {
  ASSERT_TRUE(Paint({{1, 1, QZTB_STATE_ENABLED | QZTB_STATE_PRESSED, 0}}));
  ExpectCell([](int i, int j) {
    COLORREF img;
    if (ImageAt(1, i - 4, j - 4, img)) return img;
    return FramePixel(i, j, true);
  });
}

// A checked button keeps the up frame but has its image at (4,4), as if pressed. The dither runs
// to column 22 and so covers both shadow columns, 21 and 22, from row 2 down to row 20.
TEST_F(PaintTest, CheckedButtonIsDitheredAroundItsImage) {
  ASSERT_TRUE(Paint({{0, 1, QZTB_STATE_ENABLED | QZTB_STATE_CHECKED, 0}}));
  ExpectCell([](int i, int j) {
    COLORREF img;
    bool inImage = ImageAt(0, i - 4, j - 4, img);
    if (inImage && Drawn(0, i - 4, j - 4)) return img;
    if (i >= 2 && i <= 22 && j >= 2 && j <= 20) return Dither(i, j);
    return FramePixel(i, j, false);
  });
}

// Being both checked and pressed does not shift the image a second time; it stays at (4,4). The
// difference from the checked look is in the frame pixels outside the dithered area.
TEST_F(PaintTest, CheckedAndPressedButton) {
  ASSERT_TRUE(
      Paint({{0, 1, QZTB_STATE_ENABLED | QZTB_STATE_CHECKED | QZTB_STATE_PRESSED, 0}}));
  ExpectCell([](int i, int j) {
    COLORREF img;
    if (ImageAt(0, i - 4, j - 4, img) && Drawn(0, i - 4, j - 4)) return img;
    if (i >= 2 && i <= 22 && j >= 2 && j <= 20) return Dither(i, j);
    return FramePixel(i, j, true);
  });
}

TEST_F(PaintTest, DisabledButtonIsEmbossed) {
  ASSERT_TRUE(Paint({{0, 1, 0, 0}}));
  SysColours s;
  ExpectCell([&](int i, int j) {
    // The order matters: the shadow copy at (3,3) lies over the highlight copy at (4,4), so a
    // pixel drawn in both is shadow.
    if (Drawn(0, i - 3, j - 3)) return s.shadow;
    if (Drawn(0, i - 4, j - 4)) return s.highlight;
    return FramePixel(i, j, false);
  });
  // The white block and the light grey ground vanish into the face.
  EXPECT_EQ(s.face, Px(kCellX + 3 + 7, kCellY + 3 + 6));
}

TEST_F(PaintTest, DisabledCheckedButtonShieldsItsHighlightCopy) {
  ASSERT_TRUE(Paint({{0, 1, QZTB_STATE_CHECKED, 0}}));
  SysColours s;
  // Both copies sit one pixel further in than on an unchecked disabled button. The highlight copy
  // is tested before the dither because its pixels must stay solid highlight, where the pattern
  // would turn every other one into face.
  ExpectCell([&](int i, int j) {
    if (Drawn(0, i - 4, j - 4)) return s.shadow;
    if (Drawn(0, i - 5, j - 5)) return s.highlight;
    if (i >= 2 && i <= 22 && j >= 2 && j <= 20) return Dither(i, j);
    return FramePixel(i, j, false);
  });
}

struct IndeterminateCase {
  const char* name;
  BYTE state;
  // The expected picture, kept apart from the state so that several states can share one look.
  enum { Silhouette, Pressed, Disabled } look;
};
class IndeterminateLooks : public PaintTest,
                           public testing::WithParamInterface<IndeterminateCase> {};

TEST_P(IndeterminateLooks, Look) {
  ASSERT_TRUE(Paint({{0, 1, GetParam().state, 0}}));
  SysColours s;
  switch (GetParam().look) {
    case IndeterminateCase::Silhouette:
      // Up frame, shadow silhouette without the highlight copy, dithered face.
      ExpectCell([&](int i, int j) {
        if (Drawn(0, i - 3, j - 3)) return s.shadow;
        // This dither ends at column 20 and row 18, short of the checked button's 22 and 20, so
        // the shadow lines of the up frame stay whole.
        if (i >= 2 && i <= 20 && j >= 2 && j <= 18) return Dither(i, j);
        return FramePixel(i, j, false);
      });
      break;
    // Pressed wins over indeterminate: the image appears in full colour at (4,4) with no dither.
    case IndeterminateCase::Pressed:
      ExpectCell([](int i, int j) {
        COLORREF img;
        if (ImageAt(0, i - 4, j - 4, img)) return img;
        return FramePixel(i, j, true);
      });
      break;
    // Without the enabled bit the indeterminate bit changes nothing, and the picture equals that
    // of a plain disabled button.
    case IndeterminateCase::Disabled:
      ExpectCell([&](int i, int j) {
        if (Drawn(0, i - 3, j - 3)) return s.shadow;
        if (Drawn(0, i - 4, j - 4)) return s.highlight;
        return FramePixel(i, j, false);
      });
      break;
  }
}

constexpr BYTE kInd = QZTB_STATE_INDETERMINATE;
INSTANTIATE_TEST_SUITE_P(
    Table, IndeterminateLooks,
    testing::Values(
        IndeterminateCase{"Enabled", BYTE(kInd | QZTB_STATE_ENABLED), IndeterminateCase::Silhouette},
        // checked and enabled are dropped for the look
        IndeterminateCase{"EnabledChecked", BYTE(kInd | QZTB_STATE_ENABLED | QZTB_STATE_CHECKED),
                          IndeterminateCase::Silhouette},
        IndeterminateCase{"EnabledPressed", BYTE(kInd | QZTB_STATE_ENABLED | QZTB_STATE_PRESSED),
                          IndeterminateCase::Pressed},
        IndeterminateCase{"Disabled", kInd, IndeterminateCase::Disabled}),
    [](const testing::TestParamInfo<IndeterminateCase>& i) { return std::string(i.param.name); });

// EffectiveState reduces the state bits to those that decide the look. An indeterminate button
// that is enabled and not pressed becomes purely indeterminate; if it is pressed or disabled, the
// indeterminate bit is dropped and the rest stays, including a bit such as 0x20 that plays no part
// in the choice.
TEST_F(PaintTest, EffectiveStates) {
  const BYTE E = QZTB_STATE_ENABLED, C = QZTB_STATE_CHECKED, P = QZTB_STATE_PRESSED;
  EXPECT_EQ(E | C, EffectiveState(E | C));
  EXPECT_EQ(kInd, EffectiveState(kInd | E | C));
  EXPECT_EQ(E | P | 0x20, EffectiveState(kInd | E | P | 0x20));
  EXPECT_EQ(C, EffectiveState(kInd | C));
}

TEST_F(PaintTest, ImagesComeFromTheirSources) {
  // Image 5 is the second image of the second source (4 + 1).
  ASSERT_EQ(4, AddImages(rec_, 2, module_, 5001));
  // The two buttons draw on different sources: image 5 is 5 - 4 = 1 in the second, image 3 lies in
  // the first. Both bitmaps must therefore be loaded afterwards.
  ASSERT_TRUE(Paint({{5, 1, QZTB_STATE_ENABLED, 0}, {3, 2, QZTB_STATE_ENABLED, 0}}));
  // Fill colours tell the images apart: image 1 of any strip is blue, image 3 cyan.
  EXPECT_EQ(Mapped(kBlue), Px(kCellX + 3 + 5, kCellY + 3 + 5));
  // Cells advance by 23 pixels, one less than their width, so the second cell starts at kCellX +
  // 23.
  EXPECT_EQ(Mapped(kCyan), Px(kCellX + 23 + 3 + 5, kCellY + 3 + 5));
  EXPECT_TRUE(rec_.imageSources[0].loadedBitmap);
  EXPECT_TRUE(rec_.imageSources[1].loadedBitmap);
}

TEST_F(PaintTest, ButtonWithoutImageShowsItsFrame) {
  ASSERT_TRUE(Paint({{0, 1, QZTB_STATE_ENABLED, 0},
                     {10, 0xFFFF, QZTB_STATE_ENABLED, QZTB_STYLE_SEPARATOR},
                     {40, 2, QZTB_STATE_ENABLED, 0}}));  // image 40 does not exist
  // The third item starts after a 23 pixel button and a 10 pixel separator, at 8 + 23 + 10 = 41.
  // An image index past the end leaves the button blank but does not make the paint fail.
  ExpectCell([](int i, int j) { return FramePixel(i, j, false); }, kCellX + 23 + 10);
}

TEST_F(PaintTest, LaterNeighbourCoversTheSharedColumn) {
  ASSERT_TRUE(Paint({{0, 1, QZTB_STATE_ENABLED, 0}, {1, 2, QZTB_STATE_ENABLED, 0}}));
  SysColours s;
  // Column 31 is the right edge of the first cell and the left edge of the second.
  EXPECT_EQ(s.face, Px(kCellX + 23, kCellY));       // second cell's corner
  EXPECT_EQ(s.frame, Px(kCellX + 23, kCellY + 5));  // second cell's outline
  EXPECT_EQ(s.highlight, Px(kCellX + 24, kCellY + 5));
}

// The hidden button adds no width, while the separator adds its 10 pixels. The last button
// therefore starts at kCellX + 10, not at kCellX + 33.
TEST_F(PaintTest, HiddenItemsAndSeparatorsTakeTheirRoom) {
  ASSERT_TRUE(Paint({{0, 1, QZTB_STATE_ENABLED | QZTB_STATE_HIDDEN, 0},
                     {10, 0xFFFF, QZTB_STATE_ENABLED, QZTB_STYLE_SEPARATOR},
                     {0, 2, QZTB_STATE_ENABLED, 0}}));
  EXPECT_EQ(kMarker, Px(kCellX + 5, 10));  // neither hidden button nor separator drawn
  ExpectCell(
      [](int i, int j) {
        COLORREF img;
        if (ImageAt(0, i - 3, j - 3, img)) return img;
        return FramePixel(i, j, false);
      },
      kCellX + 10);
}

TEST_F(PaintTest, OnlyCellsTouchingTheVisibleAreaAreDrawn) {
  int saved = SaveDC(dc_);
  // The first cell covers columns 8 to 31, so a clip starting at 32 leaves it wholly outside,
  // while the second cell, starting at 31, still reaches in.
  IntersectClipRect(dc_, kCellX + 24, 0, kWidth, kHeight);  // second cell onwards
  ASSERT_TRUE(Paint({{0, 1, QZTB_STATE_ENABLED, 0}, {1, 2, QZTB_STATE_ENABLED, 0}}));
  // The clip must be lifted before pixels are read, because GetPixel returns an invalid colour
  // outside the clip region, not the marker.
  RestoreDC(dc_, saved);
  EXPECT_EQ(kMarker, Px(kCellX + 5, 10));
  EXPECT_NE(kMarker, Px(kCellX + 30, 10));
}

TEST_F(PaintTest, NoImageSourceDrawsNothing) {
  // A fresh record is used because SetUp has already given rec_ a source.
  ToolbarRecord bare;
  bare.buttons = {{0, 1, QZTB_STATE_ENABLED, 0}};
  ColourCheck(bare);
  EXPECT_FALSE(DrawItems(dc_, bare, kHeight));
  for (int x = 0; x < kWidth; x += 3) EXPECT_EQ(kMarker, Px(x, 10));
}

TEST_F(PaintTest, MissingBitmapResourceDrawsNothing) {
  ToolbarRecord missing;
  // Registering a source does not prove that its bitmap exists; the missing resource shows when
  // DrawItems returns false.
  AddImages(missing, 4, module_, 4242);
  missing.buttons = {{0, 1, QZTB_STATE_ENABLED, 0}};
  ColourCheck(missing);
  EXPECT_FALSE(DrawItems(dc_, missing, kHeight));
  EXPECT_EQ(kMarker, Px(kCellX + 5, 10));
}

TEST_F(PaintTest, CallerBitmapIsUsedAsItIsAndNeverDeleted) {
  // A bitmap by handle is not colour-mapped: change the face first to tell.
  std::vector<uint8_t> dib = MakeImageStrip(1);
  HBITMAP mine = platform::CreateBitmapFromPackedDIB(dib.data(), dib.size());
  ASSERT_TRUE(mine);
  ToolbarRecord byHandle;
  // With a null instance the id is taken as a bitmap handle, not as a resource id.
  ASSERT_EQ(0, AddImages(byHandle, 1, HINSTANCE(), WORD(mine)));
  byHandle.buttons = {{0, 1, QZTB_STATE_ENABLED, 0}};
  int face = COLOR_BTNFACE;
  COLORREF oldFace = GetSysColor(COLOR_BTNFACE), newFace = RGB(200, 180, 160);
  // System colours are shared by all tests in the process. Until the old face is restored below,
  // the checks are EXPECTs, which do not leave the test early and skip the restore.
  SetSysColors(1, &face, &newFace);
  ColourCheck(byHandle);
  EXPECT_TRUE(DrawItems(dc_, byHandle, kHeight));
  EXPECT_EQ(RGB(192, 192, 192), Px(kCellX + 3 + 0, kCellY + 3 + 0));  // image ground as stored
  EXPECT_EQ(newFace, Px(kCellX + 2, kCellY + 2));                     // face around it
  DropLoadedImages(byHandle);
  // Dropping loaded images leaves a caller's handle in place, since the record does not own it.
  EXPECT_EQ(mine, byHandle.imageSources[0].loadedBitmap);
  SetSysColors(1, &face, &oldFace);
  EXPECT_TRUE(DeleteObject(mine));  // still ours, and not selected anywhere
}

// ---------------------------------------------------------------------------------------
// Colour map and colour check.

class ColourMap : public PaintTest {
 protected:
  // Records each old colour before changing it, so that TearDown can undo the change. An index may
  // be set more than once in a test; each call adds its own entry.
  void SetColours(std::vector<std::pair<int, COLORREF>> colours) {
    for (auto& [index, colour] : colours) {
      saved_.push_back({index, GetSysColor(index)});
      SetSysColors(1, &index, &colour);
    }
  }
  void TearDown() override {
    // Restoring runs backwards so that the oldest value is written last. If the face went from A
    // to B to C, the entries are A and B, and the reverse order ends at A.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) SetSysColors(1, &it->first, &it->second);
    PaintTest::TearDown();
  }
  // Pixel (x, y) of a bitmap.
  COLORREF BitmapPixel(HBITMAP bitmap, int x, int y) {
    HDC m = CreateCompatibleDC(HDC());
    HBITMAP old = SelectObject(m, bitmap);
    COLORREF c = GetPixel(m, x, y);
    // A bitmap can be selected into just one memory context at a time and cannot be deleted while
    // selected, so it is released before returning.
    SelectObject(m, old);
    DeleteDC(m);
    return c;
  }
  std::vector<std::pair<int, COLORREF>> saved_;
};

TEST_F(ColourMap, TableEntries) {
  SetColours({{COLOR_BTNTEXT, RGB(10, 20, 30)},  {COLOR_BTNSHADOW, RGB(40, 50, 60)},
              {COLOR_BTNFACE, RGB(70, 80, 90)},  {COLOR_BTNHIGHLIGHT, RGB(100, 110, 120)},
              {COLOR_HIGHLIGHT, RGB(130, 140, 150)}, {COLOR_WINDOW, RGB(160, 170, 180)}});
  RGBQUAD table[16];
  for (int c = 0; c < 16; ++c)
    table[c] = {GetBValue(kStandard16[c]), GetGValue(kStandard16[c]), GetRValue(kStandard16[c]), 0};
  table[14] = {192, 192, 192, 1};  // light grey with a reserved byte: not the stored colour
  MapColourTable(table, 16);
  auto colour = [&](int c) { return RGB(table[c].rgbRed, table[c].rgbGreen, table[c].rgbBlue); };
  EXPECT_EQ(RGB(10, 20, 30), colour(kBlack));
  EXPECT_EQ(RGB(40, 50, 60), colour(kDarkGrey));
  EXPECT_EQ(RGB(70, 80, 90), colour(kLightGrey));
  EXPECT_EQ(RGB(100, 110, 120), colour(kWhite));
  EXPECT_EQ(RGB(130, 140, 150), colour(kBlue));
  EXPECT_EQ(RGB(160, 170, 180), colour(kMagenta));
  // These entries have no system colour assigned and must come through unchanged.
  for (int c : {1, 2, 3, 4, 5, 6, 9, 10, 11}) EXPECT_EQ(kStandard16[c], colour(c)) << c;
  EXPECT_EQ(RGB(192, 192, 192), colour(14));
  EXPECT_EQ(1, table[14].rgbReserved);
  for (int c = 0; c < 16; ++c)
    if (c != 14) {
      EXPECT_EQ(0, table[c].rgbReserved) << c;
    }
}

TEST_F(ColourMap, LoadedImagesFollowTheColoursOfEachLoad) {
  SetColours({{COLOR_BTNTEXT, RGB(10, 20, 30)}, {COLOR_BTNFACE, RGB(70, 80, 90)}});
  HBITMAP first = LoadMappedBitmap(module_, 5000);
  ASSERT_TRUE(first);
  EXPECT_EQ(RGB(70, 80, 90), BitmapPixel(first, 0, 0));  // light grey ground
  EXPECT_EQ(RGB(10, 20, 30), BitmapPixel(first, 2, 2));   // black frame
  EXPECT_EQ(kStandard16[kRed], BitmapPixel(first, 5, 5));
  // Images lie side by side, 16 pixels wide, so x = 32 is where image 2 starts.
  EXPECT_EQ(kStandard16[kYellow], BitmapPixel(first, 32 + 5, 5));
  SetColours({{COLOR_BTNFACE, RGB(1, 200, 3)}});
  HBITMAP second = LoadMappedBitmap(module_, 5000);
  ASSERT_TRUE(second);
  EXPECT_EQ(RGB(1, 200, 3), BitmapPixel(second, 0, 0));
  EXPECT_EQ(RGB(10, 20, 30), BitmapPixel(second, 2, 2));
  // Colours are mapped into the pixels at load time. A later colour change reaches a bitmap only
  // through a new load.
  EXPECT_EQ(RGB(70, 80, 90), BitmapPixel(first, 0, 0));  // the first load is unchanged
  DeleteObject(first);
  DeleteObject(second);
  EXPECT_FALSE(LoadMappedBitmap(module_, 4242));
}

TEST_F(ColourMap, UnusablePackedDibsAreRefused) {
  std::vector<uint8_t> dib = MakeImageStrip(1);
  // One byte less than the 40-byte BITMAPINFOHEADER, so not even the header is complete.
  EXPECT_FALSE(CreateMappedBitmap(dib.data(), 39));
  EXPECT_FALSE(CreateMappedBitmap(dib.data(), dib.size() - 1));  // a row short
  std::vector<uint8_t> badSize = dib;
  // Byte 0 is the low byte of the header size; 12 announces the older core header, which is not
  // accepted.
  badSize[0] = 12;
  EXPECT_FALSE(CreateMappedBitmap(badSize.data(), badSize.size()));
  std::vector<uint8_t> badDepth = dib;
  // Byte 14 is the low byte of the bit count, and 3 bits per pixel is not a valid depth.
  badDepth[14] = 3;
  EXPECT_FALSE(CreateMappedBitmap(badDepth.data(), badDepth.size()));
  // The unaltered strip is accepted, so each refusal above is due to its one change.
  HBITMAP good = CreateMappedBitmap(dib.data(), dib.size());
  EXPECT_TRUE(good);
  DeleteObject(good);
}

TEST_F(ColourMap, FaceChangeRebuildsBrushAndReloadsImages) {
  ASSERT_TRUE(Paint({{0, 1, QZTB_STATE_ENABLED | QZTB_STATE_CHECKED, 0}}));
  EXPECT_EQ(RGB(192, 192, 192), CurrentDrawingState().lastSeen.face);
  const COLORREF newFace = RGB(200, 180, 160);
  SetColours({{COLOR_BTNFACE, newFace}});
  Clear();
  // ColourCheck, called inside Paint, compares the system colours with those last seen, and this
  // is where the new face is noticed.
  ASSERT_TRUE(Paint({{0, 1, QZTB_STATE_ENABLED | QZTB_STATE_CHECKED, 0}}));
  EXPECT_EQ(newFace, CurrentDrawingState().lastSeen.face);
  // The dither now mixes the new face with the highlight, and the image's light grey was
  // mapped to the new face (then dithered, since it is face coloured) ...
  ExpectCell([](int i, int j) {
    COLORREF img;
    if (ImageAt(0, i - 4, j - 4, img) && Drawn(0, i - 4, j - 4)) return img;
    if (i >= 2 && i <= 22 && j >= 2 && j <= 20) return Dither(i, j);
    return FramePixel(i, j, false);
  });
  // ... and an up button shows the image's ground in the new face.
  Clear();
  ASSERT_TRUE(Paint({{0, 1, QZTB_STATE_ENABLED, 0}}));
  EXPECT_EQ(newFace, Px(kCellX + 3, kCellY + 3));
}

// The button text colour is mapped into the images but does not trigger a reload by itself. Its
// new value waits until one of the watched colours changes.
TEST_F(ColourMap, OnlyTheFourButtonColoursAreWatched) {
  ASSERT_TRUE(Paint({{0, 1, QZTB_STATE_ENABLED, 0}}));
  EXPECT_EQ(RGB(0, 0, 0), Px(kCellX + 3 + 2, kCellY + 3 + 2));
  // The handle is kept to show that an unwatched change leaves the same brush in use.
  HBRUSH brush = CurrentDrawingState().ditherBrush;
  SetColours({{COLOR_BTNTEXT, RGB(0, 0, 200)}});
  Clear();
  ASSERT_TRUE(Paint({{0, 1, QZTB_STATE_ENABLED, 0}}));
  EXPECT_EQ(RGB(0, 0, 0), Px(kCellX + 3 + 2, kCellY + 3 + 2));  // not reloaded
  EXPECT_EQ(brush, CurrentDrawingState().ditherBrush);
  SetColours({{COLOR_WINDOWFRAME, RGB(0, 90, 0)}});              // a watched one
  Clear();
  ASSERT_TRUE(Paint({{0, 1, QZTB_STATE_ENABLED, 0}}));
  // The frame colour caused the reload, but the reload maps with all current colours, so the
  // earlier text colour change appears now as well.
  EXPECT_EQ(RGB(0, 0, 200), Px(kCellX + 3 + 2, kCellY + 3 + 2));  // reloaded and mapped
  EXPECT_EQ(RGB(0, 90, 0), Px(kCellX + 1, kCellY));
}

// ---------------------------------------------------------------------------------------
// Library-wide resources and their user counts.

TEST_F(PaintTest, SharedResourcesAreCounted) {
  // Both counts start at 1 because SetUp has already acquired each resource once.
  DrawingState s = CurrentDrawingState();
  EXPECT_EQ(1, s.ditherUsers);
  EXPECT_EQ(1, s.surfaceUsers);
  ASSERT_TRUE(AcquireDitherBrush());
  ASSERT_TRUE(AcquireSurfaces());
  // A second user shares the existing objects and merely raises the count; the handles stay the
  // same.
  EXPECT_EQ(s.ditherBrush, CurrentDrawingState().ditherBrush);
  EXPECT_EQ(s.imageSurface, CurrentDrawingState().imageSurface);
  EXPECT_EQ(2, CurrentDrawingState().surfaceUsers);
  ReleaseSurfaces();
  ReleaseDitherBrush();
  // Going from two users back to one must leave the objects alive, since the fixture still holds
  // its share.
  EXPECT_EQ(s.maskSurface, CurrentDrawingState().maskSurface);
  EXPECT_EQ(1, CurrentDrawingState().ditherUsers);
  EXPECT_TRUE(CurrentDrawingState().ditherBrush);
}

// Uses no fixture, because PaintTest would hold a user count of its own and the last release here
// would then free nothing.
TEST(SharedResources, LastUserFreesEverything) {
  ASSERT_TRUE(platform::InitWindowSystem(640, 480));
  // The baseline is taken before the first acquire, so the later comparison covers every GDI
  // object the two calls created.
  int live = platform::LiveGdiObjectCount();
  ASSERT_TRUE(AcquireDitherBrush());
  ASSERT_TRUE(AcquireSurfaces());
  EXPECT_GT(platform::LiveGdiObjectCount(), live);
  ReleaseSurfaces();
  ReleaseDitherBrush();
  EXPECT_EQ(live, platform::LiveGdiObjectCount());
  DrawingState s = CurrentDrawingState();
  EXPECT_FALSE(s.ditherBrush);
  EXPECT_FALSE(s.imageSurface);
  EXPECT_FALSE(s.maskSurface);
  EXPECT_EQ(0, s.ditherUsers);
  EXPECT_EQ(0, s.surfaceUsers);
  // The counts stop at zero. If they went negative, the next acquire would not bring them back to
  // 1.
  ReleaseSurfaces();  // one release too many does no harm
  ReleaseDitherBrush();
  EXPECT_EQ(0, CurrentDrawingState().surfaceUsers);
}

}  // namespace
