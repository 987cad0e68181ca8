// The GDI handle table, stock objects, device contexts and their state.
#include <algorithm>
#include <cstring>

#include "gdi_handles.h"
#include "gdi_internal.h"

namespace platform::gdi {
namespace {

// Handles start at 0x0100: below that a "brush" may be a colour index + 1.
constexpr WORD kFirstHandle = 0x0100;
// Size of the table that StockHandle indexes. An index that T() leaves unfilled stays 0, so
// StockHandle returns the null handle for it.
constexpr int kStockCount = 17;

// Shared state behind each handle. A handle is the index of its slot, and the slot's unique_ptr
// owns the object, so a raw pointer from Lookup stops being valid once Erase clears that slot.
struct Table {
  std::vector<std::unique_ptr<Object>> slots = std::vector<std::unique_ptr<Object>>(65536);
  // Where the next search for a free slot begins. It moves on after each try instead of returning
  // to the lowest gap, so a freed handle value is not handed out again at once.
  WORD next = kFirstHandle;
  // Counts occupied slots that hold non-stock objects, device contexts included. InsertRaw and
  // Erase keep it in step.
  int live = 0;
  std::array<WORD, kStockCount> stock{};
  WORD stockBitmap = 0;
  // Stays at 1024 by 768 until CreateSurfaceDC records the size of a real surface.
  SIZE screen{1024, 768};
};

// Declared ahead of its definition. The helpers that fill the table take it as a parameter because
// they run inside T()'s static initialiser, where calling T() again would re-enter an
// initialisation still in progress.
Table& T();

// Takes ownership of the object and returns its handle, or 0 when all 65280 usable slots are
// occupied. In that case the object is destroyed as the parameter goes out of scope. The stock
// flag must be set before the call, since it decides whether the object is counted as live.
WORD InsertRaw(Table& t, std::unique_ptr<Object> o) {
  for (int tries = 0; tries < 65536 - kFirstHandle; ++tries) {
    WORD h = t.next;
    // Wraps from 0xFFFF to the first usable handle, which keeps the low range free for colour
    // indexes.
    t.next = (t.next == 0xFFFF) ? kFirstHandle : WORD(t.next + 1);
    if (!t.slots[h]) {
      t.slots[h] = std::move(o);
      if (!t.slots[h]->stock) ++t.live;
      return h;
    }
  }
  return 0;
}

// Sets the stock flag before insertion, so these objects stay out of the live count and
// DeleteObject leaves them in place.
WORD MakeStockBrush(Table& t, int style, COLORREF c) {
  auto b = std::make_unique<Brush>();
  b->stock = true;
  b->style = style;
  b->color = c;
  return InsertRaw(t, std::move(b));
}
WORD MakeStockPen(Table& t, int style, COLORREF c) {
  auto p = std::make_unique<Pen>();
  p->stock = true;
  p->style = style;
  p->color = c;
  return InsertRaw(t, std::move(p));
}
WORD MakeStockFont(Table& t, int height, int width, int weight, BYTE pitchFamily,
                   const char* face) {
  auto f = std::make_unique<Font>();
  f->stock = true;
  f->lf.lfHeight = height;
  f->lf.lfWidth = width;
  f->lf.lfWeight = weight;
  f->lf.lfCharSet = ANSI_CHARSET;
  f->lf.lfPitchAndFamily = pitchFamily;
  // Copies at most LF_FACESIZE - 1 characters, leaving the last byte of the face name untouched
  // for the terminator.
  std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
  return InsertRaw(t, std::move(f));
}

// Builds the table and its stock objects on first use. The table is allocated with new and not
// deleted, so handles still resolve while other static objects are being destroyed at exit.
Table& T() {
  static Table* table = [] {
    auto* t = new Table;
    t->stock[WHITE_BRUSH] = MakeStockBrush(*t, BS_SOLID, RGB(255, 255, 255));
    t->stock[LTGRAY_BRUSH] = MakeStockBrush(*t, BS_SOLID, RGB(192, 192, 192));
    t->stock[GRAY_BRUSH] = MakeStockBrush(*t, BS_SOLID, RGB(128, 128, 128));
    t->stock[DKGRAY_BRUSH] = MakeStockBrush(*t, BS_SOLID, RGB(64, 64, 64));
    t->stock[BLACK_BRUSH] = MakeStockBrush(*t, BS_SOLID, RGB(0, 0, 0));
    t->stock[NULL_BRUSH] = MakeStockBrush(*t, BS_NULL, 0);
    t->stock[WHITE_PEN] = MakeStockPen(*t, PS_SOLID, RGB(255, 255, 255));
    t->stock[BLACK_PEN] = MakeStockPen(*t, PS_SOLID, RGB(0, 0, 0));
    t->stock[NULL_PEN] = MakeStockPen(*t, PS_NULL, 0);
    // The system font's recorded figures are what layouts compute with: 16 high, 7 wide.
    t->stock[SYSTEM_FONT] = MakeStockFont(*t, 16, 7, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
    // Both indexes share one handle, so selecting one while the other is current counts as no
    // change in SelectObject.
    t->stock[DEVICE_DEFAULT_FONT] = t->stock[SYSTEM_FONT];
    t->stock[ANSI_VAR_FONT] = MakeStockFont(*t, 13, 0, FW_NORMAL, VARIABLE_PITCH | FF_SWISS,
                                            "MS Sans Serif");
    t->stock[ANSI_FIXED_FONT] = MakeStockFont(*t, 12, 0, FW_NORMAL, FIXED_PITCH | FF_MODERN,
                                              "Courier");
    t->stock[OEM_FIXED_FONT] = MakeStockFont(*t, 12, 0, FW_NORMAL, FIXED_PITCH | FF_MODERN,
                                             "Terminal");
    t->stock[SYSTEM_FIXED_FONT] = MakeStockFont(*t, 16, 0, FW_NORMAL, FIXED_PITCH | FF_MODERN,
                                                "Fixedsys");
    // A one-pixel monochrome bitmap that CreateDCHandle gives to each new memory context, so such
    // a context has something to draw on from the start.
    auto bm = std::make_unique<Bitmap>();
    bm->stock = true;
    bm->width = bm->height = 1;
    bm->mono = true;
    bm->px.assign(1, 0);
    t->stockBitmap = InsertRaw(*t, std::move(bm));
    return t;
  }();
  return *table;
}

}  // namespace

// Returns a borrowed pointer, or null for an empty slot and for values under the first handle. A
// WORD cannot exceed the 65536 slots, so no upper bound test is needed.
Object* Lookup(WORD h) {
  if (h < kFirstHandle) return nullptr;
  return T().slots[h].get();
}

bool IsIcon(WORD h) { return As<Icon>(h, Kind::Icon) != nullptr; }

WORD Insert(std::unique_ptr<Object> o) { return InsertRaw(T(), std::move(o)); }

// Destroys whatever is in the slot, without looking at selection counts. DeleteObject and DeleteDC
// settle those first. An empty slot or a low value is ignored, so the live count drops once per
// object.
void Erase(WORD h) {
  Table& t = T();
  if (h >= kFirstHandle && t.slots[h]) {
    if (!t.slots[h]->stock) --t.live;
    t.slots[h].reset();
  }
}

// Returns 0 for an index outside the table as well as for an unfilled entry.
WORD StockHandle(int index) {
  if (index < 0 || index >= kStockCount) return 0;
  return T().stock[index];
}
WORD StockBitmap() { return T().stockBitmap; }
void RecordScreenSize(int w, int h) { T().screen = SIZE{w, h}; }
SIZE ScreenSize() { return T().screen; }

// Finds the pixels a context draws on, looked up afresh on each call so that a newly selected
// bitmap takes effect. A null context, or one without a surface or bitmap, gets a default Target,
// and drawing code tests px before using it.
Target TargetOf(DC* dc) {
  Target t;
  if (!dc) return t;
  if (!dc->memory) {
    if (dc->surface) {
      t.px = dc->surface->pixels;
      t.width = dc->surface->width;
      t.height = dc->surface->height;
      t.stride = dc->surface->stride;
    }
    return t;
  }
  Bitmap* b = BitmapOf(dc->st.bitmap);
  if (b) {
    t.px = b->px.data();
    t.width = b->width;
    t.height = b->height;
    // Bitmaps store one array element per pixel, monochrome ones too, with no padding between
    // rows, so the stride equals the width.
    t.stride = b->width;
    t.mono = b->mono;
  }
  return t;
}

// Rebuilds the clip list from scratch: first the drawable area, then each recorded clip operation
// in order. It must run after a change to the surface rectangles, the context origin, the selected
// bitmap or clipOps. Drawing code relies on the result lying inside the target and does no bounds
// test of its own.
void RecomputeClip(DC* dc) {
  std::vector<RECT> base;
  if (dc->memory) {
    Target t = TargetOf(dc);
    if (t.width > 0 && t.height > 0) base.push_back(RECT{0, 0, t.width, t.height});
  } else if (dc->surface) {
    RECT bounds{0, 0, dc->surface->width, dc->surface->height};
    // The visible rectangles are cut to the surface and added as disjoint pieces. Overlapping
    // pieces would make an inverting raster operation hit the shared pixels twice and cancel
    // itself.
    for (const RECT& v : dc->visible) AddDisjoint(base, Intersect(v, bounds));
  }
  for (const ClipOp& op : dc->st.clipOps) {
    // Operations are kept in device coordinates and shifted by the context's origin here. With
    // origin (10, 10), an operation on {0, 0, 20, 20} acts on {10, 10, 30, 30} of the target.
    RECT r{op.rect.left + dc->origin.x, op.rect.top + dc->origin.y,
           op.rect.right + dc->origin.x, op.rect.bottom + dc->origin.y};
    std::vector<RECT> next;
    for (const RECT& b : base) {
      if (op.intersect) {
        RECT i = Intersect(b, r);
        if (!Empty(i)) next.push_back(i);
      } else {
        // Excluding a hole can split one piece into several, which is why the result is collected
        // in a second list and swapped in.
        AppendDifference(b, r, next);
      }
    }
    base.swap(next);
  }
  dc->clip.swap(base);
}

// Logical to device coordinates: subtract the window origin, add the viewport origin. With window
// origin 100 and viewport origin 20, logical x 130 becomes 50.
POINT ToDevice(const DC* dc, int x, int y) {
  return POINT{x - dc->st.windowOrg.x + dc->st.viewportOrg.x,
               y - dc->st.windowOrg.y + dc->st.viewportOrg.y};
}
// Adds the context's origin to the device position, giving the pixel position on the surface or
// bitmap. Clip rectangles use this same space.
POINT ToTarget(const DC* dc, int x, int y) {
  POINT d = ToDevice(dc, x, y);
  return POINT{d.x + dc->origin.x, d.y + dc->origin.y};
}
// Converts the two corners without sorting them. A caller that needs left below right must order
// the arguments first, as RectVisible does.
RECT LogicalRectToTarget(const DC* dc, int l, int t, int r, int b) {
  POINT a = ToTarget(dc, l, t);
  POINT c = ToTarget(dc, r, b);
  return RECT{a.x, a.y, c.x, c.y};
}

namespace {

// Gives back one selection count, without destroying the object. When a bitmap's last count goes,
// its owning context is cleared too, so that another context may select it.
void Release(WORD h) {
  if (Object* o = Lookup(h)) {
    if (o->selected > 0) --o->selected;
    if (o->kind == Kind::Bitmap && o->selected == 0) static_cast<Bitmap*>(o)->selectedIn = 0;
  }
}

DCState* StateOf(HDC h) {
  DC* dc = DcOf(h);
  return dc ? &dc->st : nullptr;
}

// Packs x in the low word and y in the high word, each cut to 16 bits. The point (-1, 2) becomes
// 0x0002FFFF.
DWORD PackPoint(POINT p) { return DWORD(MAKELONG(WORD(p.x), WORD(p.y))); }

}  // namespace

namespace {

// Creates a context with the default pen, brush and font, and returns the null handle if the table
// is full. On failure the new context has already been destroyed and *out is not written, so
// callers test the handle first. The caller must also compute the clip, since the surface is not
// yet known here.
HDC CreateDCHandle(bool memory, DC** out) {
  auto dc = std::make_unique<DC>();
  dc->memory = memory;
  dc->st.pen = StockHandle(BLACK_PEN);
  dc->st.brush = StockHandle(WHITE_BRUSH);
  dc->st.font = StockHandle(SYSTEM_FONT);
  dc->st.bitmap = memory ? StockBitmap() : 0;
  // The raw pointer stays good after the move because ownership of the object passes to the table
  // and its address does not change.
  DC* raw = dc.get();
  WORD h = Insert(std::move(dc));
  if (!h) return HDC();
  // Counts are taken after insertion, so a failed insert leaves nothing to undo. A surface context
  // has bitmap 0, which Lookup turns into null.
  for (WORD o : {raw->st.pen, raw->st.brush, raw->st.font, raw->st.bitmap})
    if (Object* obj = Lookup(o)) ++obj->selected;
  *out = raw;
  return HDC(h);
}

}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

namespace platform {

// Keeps the surface pointer and reads its size and pixels again on later use, so the surface must
// outlive the context. The visible rectangles are in surface coordinates, while origin is where
// device (0, 0) falls on that surface.
HDC CreateSurfaceDC(Surface* surface, POINT origin, const std::vector<RECT>& visible) {
  if (!surface) return HDC();
  DC* dc = nullptr;
  HDC h = CreateDCHandle(false, &dc);
  if (!h) return h;
  dc->surface = surface;
  dc->origin = origin;
  dc->visible = visible;
  // The last surface given a context sets the screen size that GetDeviceCaps reports for memory
  // contexts.
  RecordScreenSize(surface->width, surface->height);
  RecomputeClip(dc);
  return h;
}

// Moves an existing surface context to a new origin and visible area. Memory contexts are ignored,
// since their clip comes from their bitmap.
void SetSurfaceDCClip(HDC h, POINT origin, const std::vector<RECT>& visible) {
  DC* dc = DcOf(h);
  if (!dc || dc->memory) return;
  dc->origin = origin;
  dc->visible = visible;
  dc->st.clipOps.clear();
  // Saved states lose their clip operations too, otherwise a later RestoreDC would bring back
  // clipping made before the change.
  for (DCState& s : dc->saved) s.clipOps.clear();
  RecomputeClip(dc);
}

int LiveGdiObjectCount() { return T().live; }

}  // namespace platform

// ---- contexts

HDC CreateCompatibleDC(HDC dc) {
  // A null handle is accepted, but a non-null one must name a live context.
  if (dc && !DcOf(dc)) return HDC();
  DC* out = nullptr;
  HDC h = CreateDCHandle(true, &out);
  // The clip is one pixel here, from the stock bitmap, and grows when SelectObject puts in a
  // larger bitmap.
  if (h) RecomputeClip(out);
  return h;
}

// Drops the counts held by the current state and by each saved state before destroying the
// context. Missing one would leave that object's count above zero for good, and DeleteObject would
// keep refusing it.
BOOL DeleteDC(HDC h) {
  DC* dc = DcOf(h);
  if (!dc) return FALSE;
  std::vector<WORD> held{dc->st.pen, dc->st.brush, dc->st.font, dc->st.bitmap};
  for (const DCState& s : dc->saved) {
    held.insert(held.end(), {s.pen, s.brush, s.font, s.bitmap});
  }
  for (WORD o : held) Release(o);
  Erase(WORD(h));
  return TRUE;
}

// Pushes a copy of the state and returns its level, counting from 1. The copy takes its own count
// on each selected object, so an object in a saved state cannot be deleted even after something
// else has been selected.
int SaveDC(HDC h) {
  DC* dc = DcOf(h);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  for (WORD o : {dc->st.pen, dc->st.brush, dc->st.font, dc->st.bitmap})
    if (Object* obj = Lookup(o)) ++obj->selected;
  return int(dc->saved.size());
}

// Goes back to a saved level and discards it along with those above it.
BOOL RestoreDC(HDC h, int level) {
  DC* dc = DcOf(h);
  if (!dc || dc->saved.empty()) return FALSE;
  int n = int(dc->saved.size());
  // A negative level counts back from the newest. With three levels saved, -1 becomes 3 and -3
  // becomes 1, while -4 becomes 0 and is refused by the next test.
  if (level < 0) level = n + 1 + level;
  if (level < 1 || level > n) return FALSE;
  while (int(dc->saved.size()) > level) {
    const DCState& s = dc->saved.back();
    for (WORD o : {s.pen, s.brush, s.font, s.bitmap}) Release(o);
    dc->saved.pop_back();
  }
  // The current state's counts go first, while its handles are still known. The counts taken by
  // SaveDC then pass to the restored state along with its handles, so nothing is incremented here.
  for (WORD o : {dc->st.pen, dc->st.brush, dc->st.font, dc->st.bitmap}) Release(o);
  dc->st = dc->saved.back();
  dc->saved.pop_back();
  if (Bitmap* b = BitmapOf(dc->st.bitmap)) b->selectedIn = WORD(h);
  // The restored state may name a different bitmap and has its own clip operations, so the old
  // clip no longer applies.
  RecomputeClip(dc);
  return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
  DC* dc = DcOf(h);
  if (!dc) return 0;
  SIZE screen = ScreenSize();
  Target t = TargetOf(dc);
  bool mono = dc->memory && t.mono;
  switch (index) {
    case DRIVERVERSION: return 0x030A;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Millimetres at 96 pixels per inch, in whole numbers: a width of 1024 gives 1024 * 254 / 960
    // = 270.
    case HORZSIZE: return screen.cx * 254 / 960;
    case VERTSIZE: return screen.cy * 254 / 960;
    // A memory context reports the screen's size, not that of its bitmap.
    case HORZRES: return dc->memory ? screen.cx : t.width;
    case VERTRES: return dc->memory ? screen.cy : t.height;
    // Follows the selected bitmap, so a new memory context reports 1 bit until a colour bitmap is
    // selected.
    case BITSPIXEL: return mono ? 1 : 24;
    case PLANES: return 1;
    case NUMBRUSHES: return -1;
    case NUMPENS: return -1;
    case NUMFONTS: return 0;
    case NUMCOLORS: return mono ? 2 : -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
             RC_STRETCHDIB;
    case ASPECTX: return 36;
    case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX: return 96;
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    default: return 0;
  }
}

// Puts an object in the slot for its kind and returns the handle it replaces, or the null handle
// if refused. Contexts and icons have no slot and are refused.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
  DC* dc = DcOf(h);
  Object* o = Lookup(WORD(object));
  if (!dc || !o) return HGDIOBJ();
  WORD* slot = nullptr;
  switch (o->kind) {
    case Kind::Pen: slot = &dc->st.pen; break;
    case Kind::Brush: slot = &dc->st.brush; break;
    case Kind::Font: slot = &dc->st.font; break;
    case Kind::Bitmap: {
      if (!dc->memory) return HGDIOBJ();
      auto* b = static_cast<Bitmap*>(o);
      // A non-stock bitmap may be selected in one context at a time. The stock bitmap is exempt
      // because each memory context starts with it.
      if (!b->stock && b->selectedIn && b->selectedIn != WORD(h)) return HGDIOBJ();
      slot = &dc->st.bitmap;
      break;
    }
    default: return HGDIOBJ();
  }
  WORD previous = *slot;
  // Selecting the current object again changes nothing, so its count must not rise: the later
  // release gives back just one.
  if (previous == WORD(object)) return HGDIOBJ(previous);
  ++o->selected;
  if (o->kind == Kind::Bitmap && !o->stock) static_cast<Bitmap*>(o)->selectedIn = WORD(h);
  *slot = WORD(object);
  Release(previous);
  // A memory context's drawable area is its bitmap's rectangle, so a new bitmap needs a new clip.
  if (o->kind == Kind::Bitmap) RecomputeClip(dc);
  return HGDIOBJ(previous);
}

BOOL DeleteObject(HGDIOBJ object) {
  Object* o = Lookup(WORD(object));
  // Contexts must go through DeleteDC, which also gives back the counts they hold.
  if (!o || o->kind == Kind::DC || o->kind == Kind::Icon) return FALSE;
  // Reports success but keeps the object, so callers may delete a stock handle like their own.
  if (o->stock) return TRUE;
  if (o->selected > 0) return FALSE;  // still in a context: freeing it would leave it dangling
  Erase(WORD(object));
  return TRUE;
}

HGDIOBJ GetStockObject(int index) { return HGDIOBJ(StockHandle(index)); }

// Fills the buffer with the description matching the object's kind and returns the bytes copied.
// With no buffer or a count of zero or less it returns the full size instead. A short buffer gets
// the leading bytes.
int GetObject(HGDIOBJ object, int count, void* buffer) {
  Object* o = Lookup(WORD(object));
  if (!o) return 0;
  auto give = [&](const void* data, int size) {
    if (!buffer || count <= 0) return size;
    int n = std::min(count, size);
    std::memcpy(buffer, data, size_t(n));
    return n;
  };
  switch (o->kind) {
    case Kind::Pen: {
      auto* p = static_cast<Pen*>(o);
      LOGPEN lp{UINT(p->style), POINT{p->width, 0}, p->color};
      return give(&lp, sizeof lp);
    }
    case Kind::Brush: {
      auto* b = static_cast<Brush*>(o);
      LOGBRUSH lb{UINT(b->style), b->color, b->style == BS_PATTERN ? int(b->patternBitmap) : 0};
      return give(&lb, sizeof lb);
    }
    case Kind::Font: return give(&static_cast<Font*>(o)->lf, sizeof(LOGFONT));
    case Kind::Bitmap: {
      auto* b = static_cast<Bitmap*>(o);
      int bits = b->mono ? 1 : 24;
      // The row size is what a packed bitmap padded to 16 bits would need, not how pixels are
      // stored here. A monochrome width of 17 gives (17 + 15) / 16 * 2 = 4 bytes, and a 24-bit
      // width of 3 gives 10.
      BITMAP bm{0, b->width, b->height, ((b->width * bits + 15) / 16) * 2, 1, BYTE(bits),
                nullptr};
      return give(&bm, sizeof bm);
    }
    default: return 0;
  }
}

// Changes nothing. It reports whether the handle names an object other than a context.
BOOL UnrealizeObject(HGDIOBJ object) {
  Object* o = Lookup(WORD(object));
  return (o && o->kind != Kind::DC) ? TRUE : FALSE;
}

// ---- origins

namespace {

// The three origins of a DC differ only in which field they move.
DWORD SetOrigin(HDC h, POINT DCState::*origin, int x, int y) {
  DCState* s = StateOf(h);
  if (!s) return 0;
  DWORD old = PackPoint(s->*origin);
  s->*origin = POINT{x, y};
  return old;
}
DWORD GetOrigin(HDC h, POINT DCState::*origin) {
  DCState* s = StateOf(h);
  return s ? PackPoint(s->*origin) : 0;
}

}  // namespace

DWORD SetWindowOrg(HDC h, int x, int y) { return SetOrigin(h, &DCState::windowOrg, x, y); }
DWORD GetWindowOrg(HDC h) { return GetOrigin(h, &DCState::windowOrg); }
DWORD SetViewportOrg(HDC h, int x, int y) { return SetOrigin(h, &DCState::viewportOrg, x, y); }
DWORD GetViewportOrg(HDC h) { return GetOrigin(h, &DCState::viewportOrg); }
DWORD SetBrushOrg(HDC h, int x, int y) { return SetOrigin(h, &DCState::brushOrg, x, y); }
DWORD GetBrushOrg(HDC h) { return GetOrigin(h, &DCState::brushOrg); }
// Inverse of ToDevice, applied in place. The context's own origin plays no part, as device
// coordinates are relative to it. A null array is accepted if count is zero or less.
BOOL DPtoLP(HDC h, POINT* pts, int count) {
  DCState* s = StateOf(h);
  if (!s || (!pts && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    pts[i].x += s->windowOrg.x - s->viewportOrg.x;
    pts[i].y += s->windowOrg.y - s->viewportOrg.y;
  }
  return TRUE;
}
BOOL LPtoDP(HDC h, POINT* pts, int count) {
  DCState* s = StateOf(h);
  if (!s || (!pts && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    pts[i].x += s->viewportOrg.x - s->windowOrg.x;
    pts[i].y += s->viewportOrg.y - s->windowOrg.y;
  }
  return TRUE;
}

// ---- attributes

namespace {

// Text and background colour differ only in which field they set.
COLORREF SetColour(HDC h, COLORREF DCState::*colour, COLORREF c) {
  DCState* s = StateOf(h);
  if (!s) return CLR_INVALID;
  COLORREF old = s->*colour;
  s->*colour = c;
  return old;
}
COLORREF GetColour(HDC h, COLORREF DCState::*colour) {
  DCState* s = StateOf(h);
  return s ? s->*colour : CLR_INVALID;
}

}  // namespace

COLORREF SetTextColor(HDC h, COLORREF c) { return SetColour(h, &DCState::textColor, c); }
COLORREF GetTextColor(HDC h) { return GetColour(h, &DCState::textColor); }
COLORREF SetBkColor(HDC h, COLORREF c) { return SetColour(h, &DCState::bkColor, c); }
COLORREF GetBkColor(HDC h) { return GetColour(h, &DCState::bkColor); }
int SetBkMode(HDC h, int mode) {
  DCState* s = StateOf(h);
  // An unknown mode is refused and the current one kept.
  if (!s || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = s->bkMode;
  s->bkMode = mode;
  return old;
}
int GetBkMode(HDC h) {
  DCState* s = StateOf(h);
  return s ? s->bkMode : 0;
}
int SetROP2(HDC h, int mode) {
  DCState* s = StateOf(h);
  // The bounds matter to Rop2ToRop3, which uses mode - 1 as a four-bit truth table.
  if (!s || mode < R2_BLACK || mode > R2_WHITE) return 0;
  int old = s->rop2;
  s->rop2 = mode;
  return old;
}
int GetROP2(HDC h) {
  DCState* s = StateOf(h);
  return s ? s->rop2 : 0;
}
UINT SetTextAlign(HDC h, UINT flags) {
  DCState* s = StateOf(h);
  if (!s) return 0;
  UINT old = s->textAlign;
  s->textAlign = flags;
  return old;
}
UINT GetTextAlign(HDC h) {
  DCState* s = StateOf(h);
  return s ? s->textAlign : 0;
}

// ---- clipping

namespace {
// Classifies by number of pieces, so a plain area that happens to be stored as two rectangles
// counts as complex.
int ClipKind(const DC* dc) {
  if (dc->clip.empty()) return NULLREGION;
  return dc->clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
// Records the operation in the current state, so SaveDC and RestoreDC carry it along, then
// rebuilds the clip.
int AddClipOp(HDC h, bool intersect, int l, int t, int r, int b) {
  DC* dc = DcOf(h);
  if (!dc) return ERROR;
  // Converted on entry, so later changes to the window or viewport origin do not move clipping
  // already set. The corners are then sorted, so they may be given in either order.
  POINT a = ToDevice(dc, l, t), c = ToDevice(dc, r, b);
  RECT rect{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
  dc->st.clipOps.push_back(ClipOp{intersect, rect});
  RecomputeClip(dc);
  return ClipKind(dc);
}
}  // namespace

int IntersectClipRect(HDC h, int l, int t, int r, int b) { return AddClipOp(h, true, l, t, r, b); }
int ExcludeClipRect(HDC h, int l, int t, int r, int b) { return AddClipOp(h, false, l, t, r, b); }

// Returns the smallest rectangle around all the clip pieces, in logical coordinates. With an empty
// clip the rectangle is zeroed.
int GetClipBox(HDC h, RECT* rect) {
  DC* dc = DcOf(h);
  if (!dc || !rect) return ERROR;
  *rect = RECT{0, 0, 0, 0};
  if (dc->clip.empty()) return NULLREGION;
  RECT box = dc->clip[0];
  for (const RECT& r : dc->clip) {
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  // The target position of logical (0, 0) holds all the offsets together, so subtracting it undoes
  // them. If it lies at (110, 50), a box starting at 110 is reported as starting at 0.
  POINT zero = ToTarget(dc, 0, 0);
  *rect = RECT{box.left - zero.x, box.top - zero.y, box.right - zero.x, box.bottom - zero.y};
  return ClipKind(dc);
}

// True if the rectangle, with its corners sorted, shares some area with at least one clip piece.
BOOL RectVisible(HDC h, const RECT* rect) {
  DC* dc = DcOf(h);
  if (!dc || !rect) return FALSE;
  RECT r = LogicalRectToTarget(dc, std::min(rect->left, rect->right),
                               std::min(rect->top, rect->bottom),
                               std::max(rect->left, rect->right),
                               std::max(rect->top, rect->bottom));
  for (const RECT& c : dc->clip)
    if (!Empty(Intersect(r, c))) return TRUE;
  return FALSE;
}

// Right and bottom edges are outside: a piece from 0 to 10 contains x = 9 but not x = 10.
BOOL PtVisible(HDC h, int x, int y) {
  DC* dc = DcOf(h);
  if (!dc) return FALSE;
  POINT p = ToTarget(dc, x, y);
  for (const RECT& c : dc->clip)
    if (p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom) return TRUE;
  return FALSE;
}

// ---- pens and brushes

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return HPEN();
  auto p = std::make_unique<Pen>();
  p->style = style;
  // Widths of zero or less become one pixel.
  p->width = std::max(1, width);
  p->color = color;
  return HPEN(Insert(std::move(p)));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return HPEN();
  return CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_unique<Brush>();
  b->style = BS_SOLID;
  b->color = color;
  return HBRUSH(Insert(std::move(b)));
}

// Copies an 8 by 8 block of pixels, so drawing with the brush does not depend on the bitmap
// afterwards.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  Bitmap* bm = BitmapOf(WORD(bitmap));
  if (!bm || bm->width <= 0 || bm->height <= 0) return HBRUSH();
  auto b = std::make_unique<Brush>();
  b->style = BS_PATTERN;
  // Monochrome patterns keep their raw values. BrushPattern picks the two colours when drawing,
  // from the context in use at that time.
  b->monoPattern = bm->mono;
  b->patternBitmap = WORD(bitmap);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      b->pattern[size_t(y * 8 + x)] = bm->px[size_t((y % bm->height) * bm->width + (x % bm->width))];
  return HBRUSH(Insert(std::move(b)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return HBRUSH();
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    // Returns the shared stock brush instead of a new one. DeleteObject accepts it without freeing
    // it.
    case BS_NULL: return HBRUSH(StockHandle(NULL_BRUSH));
    case BS_PATTERN: return CreatePatternBrush(HBITMAP(WORD(lb->lbHatch)));
    default: return HBRUSH();
  }
}
