// Internal shapes of GDI objects and contexts, shared by the drawing sources.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "rect_list.h"
#include "surface.h"

namespace platform::gdi {

enum class Kind : uint8_t { Pen = 1, Brush, Font, Bitmap, DC, Icon };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  int selected = 0;  // number of contexts holding it
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  int style = BS_SOLID;
  COLORREF color = 0;
  bool monoPattern = false;
  std::array<uint32_t, 64> pattern{};  // BS_PATTERN: 8 x 8 surface pixels
  WORD patternBitmap = 0;
};

struct FontInstance;
struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONT lf{};
  std::shared_ptr<FontInstance> inst;  // realised on first use
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  int width = 0;
  int height = 0;
  bool mono = false;
  std::vector<uint32_t> px;  // width * height; mono holds 0 or 0xFFFFFF
  WORD selectedIn = 0;
};

struct Icon : Object {
  Icon() : Object(Kind::Icon) {}
  int width = 0;
  int height = 0;
  std::vector<uint32_t> andMask;  // 0 or 0xFFFFFF
  std::vector<uint32_t> image;
};

struct ClipOp {
  bool intersect;
  RECT rect;  // device coordinates
};

struct DCState {
  WORD pen = 0, brush = 0, font = 0, bitmap = 0;
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  UINT textAlign = 0;
  POINT windowOrg{0, 0}, viewportOrg{0, 0}, brushOrg{0, 0}, pos{0, 0};
  std::vector<ClipOp> clipOps;
};

struct DC : Object {
  DC() : Object(Kind::DC) {}
  bool memory = false;
  Surface* surface = nullptr;  // window contexts
  POINT origin{0, 0};          // target position of device (0,0)
  std::vector<RECT> visible;   // target coordinates
  DCState st;
  std::vector<DCState> saved;
  std::vector<RECT> clip;  // effective, disjoint, target coordinates
};

// The pixels a context draws into.
struct Target {
  uint32_t* px = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  bool mono = false;
};

// ---- handle table (objects.cpp)
Object* Lookup(WORD handle);
template <class T>
T* As(WORD handle, Kind k) {
  Object* o = Lookup(handle);
  return (o && o->kind == k) ? static_cast<T*>(o) : nullptr;
}
inline DC* DcOf(HDC h) { return As<DC>(WORD(h), Kind::DC); }
inline Bitmap* BitmapOf(WORD h) { return As<Bitmap>(h, Kind::Bitmap); }
inline Brush* BrushOf(WORD h) { return As<Brush>(h, Kind::Brush); }
inline Pen* PenOf(WORD h) { return As<Pen>(h, Kind::Pen); }
inline Font* FontOf(WORD h) { return As<Font>(h, Kind::Font); }
WORD Insert(std::unique_ptr<Object> object);  // 0 when the table is full
void Erase(WORD handle);
WORD StockHandle(int index);
WORD StockBitmap();
void RecordScreenSize(int width, int height);
SIZE ScreenSize();

// ---- clipping (objects.cpp); the rectangle arithmetic is rect_list.h's
using platform::AddDisjoint;
using platform::AppendDifference;
using platform::Bounds;
using platform::Empty;
using platform::Intersect;
using platform::IntersectLists;
using platform::IntersectWith;
using platform::Offset;
using platform::SubtractFrom;
using platform::Union;
void RecomputeClip(DC* dc);
Target TargetOf(DC* dc);
POINT ToDevice(const DC* dc, int x, int y);
POINT ToTarget(const DC* dc, int x, int y);
RECT LogicalRectToTarget(const DC* dc, int left, int top, int right, int bottom);

// ---- pixels and raster operations (raster.cpp)
uint32_t MonoOf(COLORREF c);  // 0xFFFFFF for light colours, 0 for dark ones
inline uint32_t PixelFor(const Target& t, COLORREF c) {
  return t.mono ? MonoOf(c) : PixelFromColor(c & 0xFFFFFF);
}
inline bool UsesSource(uint8_t code) { return ((code >> 2) ^ code) & 0x33; }
inline bool UsesPattern(uint8_t code) { return ((code >> 4) ^ code) & 0x0F; }
inline uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (code & (1 << i)) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r & 0xFFFFFF;
}
// Binary pen mode as a ternary code over pattern and destination.
uint8_t Rop2ToRop3(int rop2);
// The selected (or given) brush as 8 x 8 pixels for the target; false for a null brush.
bool BrushPattern(const DC* dc, const Brush* brush, const Target& t,
                  std::array<uint32_t, 64>& out);
POINT PatternOrigin(const DC* dc);  // target position of pattern pixel (0,0)
// Applies `code` with pattern (and no source) over a target rectangle, clipped to the
// context's clip and to `extra` when given.
void PatRect(DC* dc, const Target& t, RECT r, const uint32_t* pattern, uint8_t code,
             const RECT* extra = nullptr);
void SolidRect(DC* dc, const Target& t, RECT r, uint32_t pixel, uint8_t code = 0xF0,
               const RECT* extra = nullptr);

// Source pixels for a blit: the source pixel for target (X, Y) is
// px[(Y - oy) * stride + (X - ox)].
struct SrcView {
  const uint32_t* px;
  int stride;
  int ox, oy;
};
enum class Conv {
  None,
  MonoToColor,      // 0 -> c0 (destination text colour), 1 -> c1 (destination background)
  ColorToMono,      // equal to c0 (source background) -> 1, else 0
  ColorToMonoLuma,  // light -> 1, dark -> 0 (device-independent images)
};
// Combines source, pattern and destination over target rectangle r (already limited to
// where the source exists), clipped to the context's clip.
void BlitRect(DC* dc, const Target& t, RECT r, const SrcView& sv, Conv conv, uint32_t c0,
              uint32_t c1, const uint32_t* pattern, POINT patternOrigin, uint8_t code);
// Blits a buffer of colour pixels (srcW x srcH, its (sx, sy, sw, sh) part) to the logical
// rectangle (x, y, w, h), stretching by nearest pixel.
BOOL BlitColorBuffer(DC* dc, int x, int y, int w, int h, const uint32_t* src, int srcW,
                     int srcH, int sx, int sy, int sw, int sh, DWORD rop);

// ---- text (text.cpp)
FontInstance* RealizedFont(WORD fontHandle);
void FontMetrics(FontInstance* f, TEXTMETRIC& tm);

}  // namespace platform::gdi
