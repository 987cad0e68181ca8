// Painting of toolbars: the library-wide drawing resources (dither brush and the shared
// image and mask surfaces, each with a count of the toolbars using them), the colour
// check, the colour map of loaded images, and the looks of a button.
#pragma once

#include "toolbar_model.h"
#include "windows.h"

namespace qzwgtb {

// The four button colours read at every paint; compared with the last-seen copies.
struct ButtonColours {
  COLORREF face;
  COLORREF shadow;
  COLORREF highlight;
  COLORREF frame;
};
constexpr COLORREF kNoColour = 0xFFFFFFFF;  // no colour has all 32 bits set

// Raster operations that draw a one-bit mask onto colour with text black and back white.
constexpr DWORD kPaintWhereBlack = 0x00B8074A;  // mask 0: the brush; 1: destination stays
constexpr DWORD kPaintWhereWhite = 0x00E20746;  // mask 1: the brush; 0: destination stays

bool AcquireDitherBrush();
void ReleaseDitherBrush();
bool AcquireSurfaces();
void ReleaseSurfaces();

// What the library holds now, for tests and leak checks.
struct DrawingState {
  HBRUSH ditherBrush;
  int ditherUsers;
  HDC imageSurface;
  HDC maskSurface;
  HBITMAP maskBitmap;
  int surfaceUsers;
  ButtonColours inUse;
  ButtonColours lastSeen;
};
DrawingState CurrentDrawingState();

// Reads the colours; after a change rebuilds the dither brush and drops the painting
// toolbar's library-loaded images.
void ColourCheck(ToolbarRecord& rec);

// Maps one colour table in place: stored black, greys, white, blue and magenta become the
// current system colours.
void MapColourTable(RGBQUAD* table, int entries);
// A screen-compatible bitmap from a packed DIB, its colour table mapped first (the data is
// changed in place). Null when the data is unusable.
HBITMAP CreateMappedBitmap(void* packedDib, size_t size);
// Finds, loads and maps bitmap resource `id` of `module`; null when it is missing.
HBITMAP LoadMappedBitmap(HINSTANCE module, WORD id);

// Steps 3 to 6 of a paint on `dc` (client coordinates): buttons whose cell touches the
// context's visible area, the band centred in a client area of that height. False when
// no image could be selected, in which case nothing was drawn.
bool DrawItems(HDC dc, ToolbarRecord& rec, int clientHeight);
// One button with its cell at (x, y), 24 x 22; the image surface must be in a paint.
void DrawButton(HDC dc, ToolbarRecord& rec, const ToolbarButton& button, int x, int y);
void DrawFrame(HDC dc, int x, int y, int w, int h, BYTE effectiveState);
BYTE EffectiveState(BYTE state);

// WM_PAINT of a toolbar window; answers what the window procedure answers.
LRESULT PaintToolbar(HWND window, ToolbarRecord& rec);

// Deletes the bitmaps the library loaded for this toolbar (resource images).
void DropLoadedImages(ToolbarRecord& rec);

}  // namespace qzwgtb
