// Raster operations: the ternary evaluator with fast paths, PatBlt, BitBlt, StretchBlt.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gdi_internal.h"

namespace platform::gdi {

// Reduces a colour to black or white by weighted brightness, with weights that sum to 100. Pure
// green gives 255 * 59 / 100 = 150 and becomes white, while pure red gives 76 and becomes black.
// White is stored as 0xFFFFFF, not 1, so bitwise raster operations work alike on both kinds of
// target.
uint32_t MonoOf(COLORREF c) {
  unsigned luma = (GetRValue(c) * 30u + GetGValue(c) * 59u + GetBValue(c) * 11u) / 100u;
  return luma >= 128 ? 0xFFFFFFu : 0u;
}

// R2_* - 1 is a truth table over pen (bit 1) and destination (bit 0).
uint8_t Rop2ToRop3(int rop2) {
  int table = (rop2 - 1) & 0xF;
  uint8_t code = 0;
  for (int i = 0; i < 8; ++i) {
    int p = (i >> 2) & 1, d = i & 1;
    if (table & (1 << ((p << 1) | d))) code |= uint8_t(1 << i);
  }
  return code;
}

// Expands a brush to 64 pixel values ready for the target. False means there is nothing to paint
// with, either no brush or a null one, and out is then not written.
bool BrushPattern(const DC* dc, const Brush* b, const Target& t, std::array<uint32_t, 64>& out) {
  if (!b || b->style == BS_NULL) return false;
  if (b->style == BS_SOLID) {
    out.fill(PixelFor(t, b->color));
    return true;
  }
  if (b->monoPattern) {
    // Zero bits take the text colour and one bits the background colour, read at each call, so
    // changing either colour changes how the same brush paints.
    uint32_t zero = PixelFor(t, dc->st.textColor), one = PixelFor(t, dc->st.bkColor);
    for (size_t i = 0; i < 64; ++i) out[i] = b->pattern[i] ? one : zero;
  } else if (t.mono) {
    // A colour pattern on a monochrome target is thresholded pixel by pixel.
    for (size_t i = 0; i < 64; ++i) out[i] = MonoOf(ColorFromPixel(b->pattern[i]));
  } else {
    out = b->pattern;
  }
  return true;
}

// Patterns line up with the context's device origin (a window's client origin), moved by
// the brush origin.
POINT PatternOrigin(const DC* dc) {
  return POINT{dc->origin.x + dc->st.brushOrg.x, dc->origin.y + dc->st.brushOrg.y};
}

namespace {

// The mask wraps the column to the eight-pixel pattern row.
inline uint32_t PatAt(const uint32_t* pat, int phase, int i) { return pat[(phase + i) & 7]; }

void FillRow(uint32_t* d, uint32_t v, int n) {
  int i = 0;
#if defined(__SSE2__)
  __m128i x = _mm_set1_epi32(int(v));
  // Writes eight pixels per turn with unaligned stores, since a clipped row can start at any
  // pixel. The loop at the end handles the remaining zero to seven.
  for (; i + 8 <= n; i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), x);
  }
#endif
  for (; i < n; ++i) d[i] = v;
}

// Row copy between distinct buffers. The library's memmove takes a string-move path for
// rows of a few kilobytes that slows down tenfold on some processors when the two rows sit
// at nearly the same offset within a page, which is what two screen-sized buffers do.
void CopyRow(uint32_t* d, const uint32_t* s, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
    __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 12), e);
  }
#endif
  // Up to 15 pixels are left over here, or the whole row in builds without SSE2.
  if (i < n) std::memcpy(d + i, s + i, size_t(n - i) * 4);
}

// One row: d = code(P, S, D). s may be null when the code ignores the source, pat when it
// ignores the pattern.
void RopRow(uint8_t code, uint32_t* d, const uint32_t* s, const uint32_t* pat, int phase, int n) {
  constexpr uint32_t M = 0xFFFFFF;
  switch (code) {
    case 0xCC: CopyRow(d, s, n); return;  // source and destination never overlap here
    case 0xEE: for (int i = 0; i < n; ++i) d[i] |= s[i]; return;
    case 0x88: for (int i = 0; i < n; ++i) d[i] &= s[i]; return;
    case 0x66: for (int i = 0; i < n; ++i) d[i] ^= s[i]; return;
    case 0x33: for (int i = 0; i < n; ++i) d[i] = ~s[i] & M; return;
    case 0x44: for (int i = 0; i < n; ++i) d[i] = s[i] & ~d[i] & M; return;
    case 0x11: for (int i = 0; i < n; ++i) d[i] = ~(s[i] | d[i]) & M; return;
    case 0xBB: for (int i = 0; i < n; ++i) d[i] = (~s[i] | d[i]) & M; return;
    case 0x00: FillRow(d, 0u, n); return;
    case 0xFF: FillRow(d, M, n); return;
    case 0x55: for (int i = 0; i < n; ++i) d[i] ^= M; return;
    case 0xAA: return;
    case 0xF0: {
      // A row of eight equal values, as a solid brush produces, can use the faster fill. Phase
      // does not matter then.
      if (pat[0] == pat[1] && pat[0] == pat[2] && pat[0] == pat[3] && pat[0] == pat[4] &&
          pat[0] == pat[5] && pat[0] == pat[6] && pat[0] == pat[7]) {
        FillRow(d, pat[0], n);
      } else {
        for (int i = 0; i < n; ++i) d[i] = PatAt(pat, phase, i);
      }
      return;
    }
    case 0x5A: for (int i = 0; i < n; ++i) d[i] ^= PatAt(pat, phase, i); return;
    case 0xC0: for (int i = 0; i < n; ++i) d[i] = s[i] & PatAt(pat, phase, i); return;
    case 0xB8:  // where the source is 0 the pattern, where 1 the destination
      for (int i = 0; i < n; ++i) d[i] = ((s[i] & d[i]) | (~s[i] & PatAt(pat, phase, i))) & M;
      return;
    case 0xE2:  // where the source is 1 the pattern, where 0 the destination
      for (int i = 0; i < n; ++i) d[i] = ((s[i] & PatAt(pat, phase, i)) | (~s[i] & d[i])) & M;
      return;
    default:
      for (int i = 0; i < n; ++i)
        d[i] = Rop3(code, pat ? PatAt(pat, phase, i) : 0, s ? s[i] : 0, d[i]);
      return;
  }
}

}  // namespace

// Applies a code to a rectangle in target coordinates, once per clip piece. No source is passed to
// RopRow, so the code must not use one, and pattern may be null if the code ignores it. The
// optional extra rectangle narrows the area further.
void PatRect(DC* dc, const Target& t, RECT r, const uint32_t* pattern, uint8_t code,
             const RECT* extra) {
  if (!t.px || Empty(r)) return;
  if (extra) r = Intersect(r, *extra);
  POINT po = PatternOrigin(dc);
  for (const RECT& c : dc->clip) {
    RECT rr = Intersect(r, c);
    if (Empty(rr)) continue;
    int n = rr.right - rr.left;
    // Ties the pattern column to the pattern origin, not to the piece's edge, so neighbouring
    // pieces join without a seam. Left 13 with origin 10 gives 3, and left 5 gives -5 & 7, also 3.
    int phase = (rr.left - po.x) & 7;
    for (int y = rr.top; y < rr.bottom; ++y) {
      const uint32_t* pat = pattern ? pattern + ((y - po.y) & 7) * 8 : nullptr;
      RopRow(code, t.px + size_t(y) * size_t(t.stride) + rr.left, nullptr, pat, phase, n);
    }
  }
}

// Builds a uniform pattern so that a single colour can go through the same path as a brush.
void SolidRect(DC* dc, const Target& t, RECT r, uint32_t pixel, uint8_t code, const RECT* extra) {
  uint32_t pat[64];
  std::fill_n(pat, 64, pixel);
  PatRect(dc, t, r, pat, code, extra);
}

// Combines source pixels with the target, piece by piece. The rectangle must already lie within
// the source, because reads are not bounds-checked here. The source must also not share pixels
// with the target, as rows are written while later ones are still to be read.
void BlitRect(DC* dc, const Target& t, RECT r, const SrcView& sv, Conv conv, uint32_t c0,
              uint32_t c1, const uint32_t* pattern, POINT po, uint8_t code) {
  if (!t.px || Empty(r)) return;
  std::vector<uint32_t> row;
  for (const RECT& c : dc->clip) {
    RECT rr = Intersect(r, c);
    if (Empty(rr)) continue;
    int n = rr.right - rr.left;
    int phase = (rr.left - po.x) & 7;
    // The scratch row is needed just for converted pixels. Without conversion RopRow reads the
    // source directly.
    if (conv != Conv::None) row.resize(size_t(n));
    for (int y = rr.top; y < rr.bottom; ++y) {
      // ox and oy give the place of the source's first pixel in target coordinates. With ox 40,
      // target x 50 reads source column 10. The signed cast keeps a negative row offset from
      // wrapping.
      const uint32_t* s = sv.px + ptrdiff_t(y - sv.oy) * sv.stride + (rr.left - sv.ox);
      switch (conv) {
        case Conv::None: break;
        case Conv::MonoToColor:
          for (int i = 0; i < n; ++i) row[size_t(i)] = s[i] ? c1 : c0;
          s = row.data();
          break;
        case Conv::ColorToMono:
          // Pixels equal to c0 become white and the rest black. The top byte is masked off before
          // comparing.
          for (int i = 0; i < n; ++i) row[size_t(i)] = (s[i] & 0xFFFFFF) == c0 ? 0xFFFFFFu : 0u;
          s = row.data();
          break;
        case Conv::ColorToMonoLuma:
          for (int i = 0; i < n; ++i) row[size_t(i)] = MonoOf(ColorFromPixel(s[i]));
          s = row.data();
          break;
      }
      const uint32_t* pat = pattern ? pattern + ((y - po.y) & 7) * 8 : nullptr;
      RopRow(code, t.px + size_t(y) * size_t(t.stride) + rr.left, s, pat, phase, n);
    }
  }
}

namespace {

// The pattern a code needs; false when the code needs one and the brush is null.
bool PatternFor(DC* dc, const Target& t, uint8_t code, std::array<uint32_t, 64>& pat,
                const uint32_t*& out) {
  // On success out points into pat, so the caller must keep that array alive while drawing.
  out = nullptr;
  if (!UsesPattern(code)) return true;
  if (!BrushPattern(dc, BrushOf(dc->st.brush), t, pat)) return false;
  out = pat.data();
  return true;
}

// Turns a negative size into an ordered rectangle: x 10 with width -4 covers 6 up to, but not
// including, 10.
RECT Normalised(int x, int y, int w, int h) {
  RECT r{x, y, x + w, y + h};
  if (w < 0) std::swap(r.left, r.right);
  if (h < 0) std::swap(r.top, r.bottom);
  return r;
}

}  // namespace

namespace {

// Single-pixel form of the conversions in BlitRect. The two must stay in step, or a stretched copy
// would show different colours from a plain one.
inline uint32_t Convert(uint32_t v, Conv conv, uint32_t c0, uint32_t c1) {
  switch (conv) {
    case Conv::None: return v;
    case Conv::MonoToColor: return v ? c1 : c0;
    case Conv::ColorToMono: return (v & 0xFFFFFF) == c0 ? 0xFFFFFFu : 0u;
    case Conv::ColorToMonoLuma: return MonoOf(ColorFromPixel(v));
  }
  return v;
}

// Nearest-pixel stretch of source pixels (sx, sy, sw, sh of a srcW x srcH image with the
// given stride) onto the logical rectangle (x, y, w, h); a negative w or h mirrors. Only
// the part of the destination inside the clip is sampled.
BOOL StretchPixels(DC* dc, int x, int y, int w, int h, const uint32_t* src, int srcStride,
                   int srcW, int srcH, int sx, int sy, int sw, int sh, Conv conv, uint32_t c0,
                   uint32_t c1, DWORD rop) {
  if (!dc || !src || w == 0 || h == 0 || sw <= 0 || sh <= 0 || srcW <= 0 || srcH <= 0)
    return FALSE;
  uint8_t code = uint8_t(rop >> 16);
  Target t = TargetOf(dc);
  if (!t.px) return FALSE;
  std::array<uint32_t, 64> patStore;
  const uint32_t* pattern;
  // A null brush with a code that needs a pattern draws nothing yet counts as success.
  if (!PatternFor(dc, t, code, patStore, pattern)) return TRUE;
  POINT d = ToTarget(dc, x, y);
  RECT r = Normalised(d.x, d.y, w, h);
  RECT box{0, 0, 0, 0};
  // Finds the box around the visible parts, so that a large stretch with little showing samples
  // few pixels. BlitRect applies the exact clip pieces later.
  for (const RECT& c : dc->clip) {
    RECT i = Intersect(r, c);
    if (Empty(i)) continue;
    if (Empty(box)) {
      box = i;
    } else {
      box.left = std::min(box.left, i.left);
      box.top = std::min(box.top, i.top);
      box.right = std::max(box.right, i.right);
      box.bottom = std::max(box.bottom, i.bottom);
    }
  }
  if (Empty(box)) return TRUE;
  int aw = r.right - r.left, ah = r.bottom - r.top;
  int bw = box.right - box.left, bh = box.bottom - box.top;
  std::vector<uint32_t> scaled(size_t(bw) * size_t(bh));
  for (int j = 0; j < bh; ++j) {
    int jj = box.top + j - r.top;
    // Mirrors within the full destination height, not the clipped box, so the visible part shows
    // the right rows.
    if (h < 0) jj = ah - 1 - jj;
    // Scales with a 64-bit product, rounding down: two source rows over four target rows read 0,
    // 0, 1, 1. The clamp repeats the edge row where the request runs outside the image.
    int syy = std::clamp(sy + int((int64_t(jj) * sh) / ah), 0, srcH - 1);
    const uint32_t* row = src + size_t(syy) * size_t(srcStride);
    for (int i = 0; i < bw; ++i) {
      int ii = box.left + i - r.left;
      if (w < 0) ii = aw - 1 - ii;
      int sxx = std::clamp(sx + int((int64_t(ii) * sw) / aw), 0, srcW - 1);
      scaled[size_t(j) * size_t(bw) + size_t(i)] = Convert(row[sxx], conv, c0, c1);
    }
  }
  // The samples start at the box's corner, so the view's origin is that corner. They are already
  // converted, hence Conv::None below.
  SrcView sv{scaled.data(), bw, box.left, box.top};
  BlitRect(dc, t, box, sv, Conv::None, 0, 0, pattern, PatternOrigin(dc), code);
  return TRUE;
}

}  // namespace

BOOL BlitColorBuffer(DC* dc, int x, int y, int w, int h, const uint32_t* src, int srcW,
                     int srcH, int sx, int sy, int sw, int sh, DWORD rop) {
  if (!dc) return FALSE;
  // Plain pixels come with no background colour to compare against, so a monochrome target gets a
  // brightness threshold here, unlike in BitBlt.
  Conv conv = TargetOf(dc).mono ? Conv::ColorToMonoLuma : Conv::None;
  // The width is passed a second time as the stride, so the buffer must have no padding between
  // rows.
  return StretchPixels(dc, x, y, w, h, src, srcW, srcW, srcH, sx, sy, sw, sh, conv, 0, 0, rop);
}

}  // namespace platform::gdi

using namespace platform::gdi;
using platform::PixelFromColor;

BOOL PatBlt(HDC h, int x, int y, int w, int hgt, DWORD rop) {
  DC* dc = DcOf(h);
  if (!dc) return FALSE;
  // The ternary code sits in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC.
  uint8_t code = uint8_t(rop >> 16);
  // PatRect has no source to give, so a code that reads one is refused.
  if (UsesSource(code)) return FALSE;
  Target t = TargetOf(dc);
  std::array<uint32_t, 64> patStore;
  const uint32_t* pattern;
  if (!PatternFor(dc, t, code, patStore, pattern)) return TRUE;
  POINT p = ToTarget(dc, x, y);
  PatRect(dc, t, Normalised(p.x, p.y, w, hgt), pattern, code);
  return TRUE;
}

BOOL BitBlt(HDC hd, int x, int y, int w, int h, HDC hs, int xs, int ys, DWORD rop) {
  DC* dc = DcOf(hd);
  if (!dc) return FALSE;
  uint8_t code = uint8_t(rop >> 16);
  // Without a source in the code, the source handle is not looked at and may be null.
  if (!UsesSource(code)) return PatBlt(hd, x, y, w, h, rop);
  DC* sdc = DcOf(hs);
  if (!sdc) return FALSE;
  if (w <= 0 || h <= 0) return TRUE;
  Target t = TargetOf(dc), st = TargetOf(sdc);
  if (!t.px || !st.px) return FALSE;
  std::array<uint32_t, 64> patStore;
  const uint32_t* pattern;
  if (!PatternFor(dc, t, code, patStore, pattern)) return TRUE;

  POINT dp = ToTarget(dc, x, y), sp = ToTarget(sdc, xs, ys);
  RECT r{dp.x, dp.y, dp.x + w, dp.y + h};
  // The source image's bounds, moved into target coordinates. Cropping to them keeps BlitRect's
  // reads inside the source. Copying from (10, 10) to (50, 50) with a 100-pixel-wide source puts
  // its columns at 40 to 140.
  RECT srcInDest{dp.x - sp.x, dp.y - sp.y, dp.x - sp.x + st.width, dp.y - sp.y + st.height};
  r = Intersect(r, srcInDest);
  if (Empty(r)) return TRUE;

  Conv conv = Conv::None;
  uint32_t c0 = 0, c1 = 0;
  if (st.mono && !t.mono) {
    conv = Conv::MonoToColor;
    // The colours come from the destination context: zero pixels take its text colour, the others
    // its background colour.
    c0 = PixelFromColor(dc->st.textColor & 0xFFFFFF);
    c1 = PixelFromColor(dc->st.bkColor & 0xFFFFFF);
  } else if (!st.mono && t.mono) {
    conv = Conv::ColorToMono;
    // Here the source context's background colour decides which pixels turn white.
    c0 = PixelFromColor(sdc->st.bkColor & 0xFFFFFF);
  }

  SrcView sv{st.px, st.stride, dp.x - sp.x, dp.y - sp.y};
  std::vector<uint32_t> copy;
  if (st.px == t.px) {
    // Same pixels: read the whole source block before writing any of it.
    int rw = r.right - r.left, rh = r.bottom - r.top;
    copy.resize(size_t(rw) * size_t(rh));
    for (int j = 0; j < rh; ++j)
      CopyRow(copy.data() + size_t(j) * size_t(rw),
              st.px + size_t(r.top + j - sv.oy) * size_t(st.stride) + (r.left - sv.ox), rw);
    sv = SrcView{copy.data(), rw, r.left, r.top};
  }
  BlitRect(dc, t, r, sv, conv, c0, c1, pattern, PatternOrigin(dc), code);
  return TRUE;
}

BOOL StretchBlt(HDC hd, int x, int y, int w, int h, HDC hs, int xs, int ys, int sw, int sh,
                DWORD rop) {
  // With equal positive sizes there is nothing to scale, so the direct copy is used.
  if (w == sw && h == sh && w > 0 && h > 0) return BitBlt(hd, x, y, w, h, hs, xs, ys, rop);
  DC* dc = DcOf(hd);
  if (!dc) return FALSE;
  uint8_t code = uint8_t(rop >> 16);
  if (!UsesSource(code)) return PatBlt(hd, x, y, w, h, rop);
  DC* sdc = DcOf(hs);
  if (!sdc || w == 0 || h == 0 || sw == 0 || sh == 0) return FALSE;
  Target st = TargetOf(sdc), t = TargetOf(dc);
  if (!st.px || !t.px) return FALSE;
  // A mirrored source is the same as a mirrored destination.
  if (sw < 0) {
    // Moves the start to the other edge and flips both widths. Source x 10 with width -4 becomes 6
    // with width 4, and target x 0 with width 8 becomes 8 with width -8. Two negative widths
    // cancel out.
    xs += sw;
    sw = -sw;
    x += w;
    w = -w;
  }
  if (sh < 0) {
    ys += sh;
    sh = -sh;
    y += h;
    h = -h;
  }
  // Must follow the sign changes above, since they move the starting corner.
  POINT sp = ToTarget(sdc, xs, ys);
  Conv conv = Conv::None;
  uint32_t c0 = 0, c1 = 0;
  if (st.mono && !t.mono) {
    conv = Conv::MonoToColor;
    c0 = PixelFromColor(dc->st.textColor & 0xFFFFFF);
    c1 = PixelFromColor(dc->st.bkColor & 0xFFFFFF);
  } else if (!st.mono && t.mono) {
    conv = Conv::ColorToMono;
    c0 = PixelFromColor(sdc->st.bkColor & 0xFFFFFF);
  }
  // Sampling copies the source first, so a stretch within one bitmap is safe too.
  return StretchPixels(dc, x, y, w, h, st.px, st.stride, st.width, st.height, sp.x, sp.y, sw, sh,
                       conv, c0, c1, rop);
}
