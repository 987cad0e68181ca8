// The layer's side of drawing: the screen surface and window contexts on it, for the
// window system and the displays. The program itself only sees win_gdi.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win_gdi.h"

namespace platform {

// 32-bit pixels 0x00RRGGBB; stride in pixels.
struct Surface {
  uint32_t* pixels;
  int width;
  int height;
  int stride;
};

// A device context that draws onto `surface`, with logical (0,0) at `origin` (surface
// coordinates) and drawing clipped to the union of `visible` (surface coordinates).
// DeleteDC frees it.
HDC CreateSurfaceDC(Surface* surface, POINT origin, const std::vector<RECT>& visible);
// Moves a surface context and replaces its clip (clip rectangles added by
// IntersectClipRect/ExcludeClipRect are dropped).
void SetSurfaceDCClip(HDC dc, POINT origin, const std::vector<RECT>& visible);

bool WritePng(const Surface& s, const std::string& path, std::string& error);

// Pixel colour conversions between COLORREF (0x00BBGGRR) and surface pixels.
inline constexpr uint32_t PixelFromColor(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline constexpr COLORREF ColorFromPixel(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// Direct access to a bitmap's pixels (one-bit bitmaps hold 0x000000 and 0xFFFFFF).
// False for a handle that is not a bitmap. `mono` (optional) tells a one-bit bitmap.
bool BitmapSurface(HBITMAP bitmap, Surface& out, bool* mono = nullptr);

// A device bitmap from a packed DIB (BITMAPINFOHEADER, colour table, rows), as a bitmap
// resource holds it. Every size and offset is checked; null when unusable.
HBITMAP CreateBitmapFromPackedDIB(const void* data, size_t size);
// An icon from an icon image resource (a packed DIB of twice the icon's height: the
// colour image rows, then the one-bit AND mask rows). Null when unusable.
HICON CreateIconFromPackedDIB(const void* data, size_t size);

// An icon's pixels as 0xAARRGGBB, top-down: where its mask shows the background the pixel
// is fully transparent (the desktop shows our icons in its own window frames). False for a
// handle that is not an icon.
bool IconPixels(HICON icon, int& width, int& height, std::vector<uint32_t>& argb);

// Number of live objects in the GDI table (stock objects excluded), to find leaks.
int LiveGdiObjectCount();

}  // namespace platform
