// Lines, rectangles, ellipses, pixels, and the rectangle helpers of USER.
#include <algorithm>
#include <cmath>

#include "gdi_internal.h"

using namespace platform::gdi;
using platform::ColorFromPixel;

namespace {

// Right and bottom are exclusive, and an empty clip list admits no pixel.
bool InClip(const DC* dc, int x, int y) {
  for (const RECT& c : dc->clip)
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return true;
  return false;
}

void Plot(DC* dc, const Target& t, int x, int y, uint32_t pixel, uint8_t code) {
  // The clip test comes before the index is formed, so a negative coordinate outside the clip is
  // never converted to size_t.
  if (!InClip(dc, x, y)) return;
  uint32_t& d = t.px[size_t(y) * size_t(t.stride) + size_t(x)];
  // 0xF0 is the raster code that yields the pattern alone, so the old pixel need not be combined.
  // Other codes get the pixel as pattern, 0 as source and the old value as destination.
  d = code == 0xF0 ? pixel : Rop3(code, pixel, 0, d);
}

// On/off runs of the dashed styles, in pixels.
const std::vector<int>& DashRuns(int style) {
  static const std::vector<int> none;
  // Even entries are drawn, odd ones are gaps. An empty list stands for an unbroken line, and
  // callers test for that with empty().
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
      dashDotDot{9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return none;
  }
}

// Target coordinates; the end point is not drawn.
void DrawLine(DC* dc, const Target& t, POINT a, POINT b, const Pen* pen) {
  if (!t.px || !pen || pen->style == PS_NULL) return;
  uint8_t code = Rop2ToRop3(dc->st.rop2);
  uint32_t pix = PixelFor(t, pen->color);
  // Dashes exist only at width 1; a wider pen is drawn unbroken whatever its style.
  const std::vector<int>& runs = pen->width == 1 ? DashRuns(pen->style) : DashRuns(PS_SOLID);
  int w = pen->width;
  // Horizontal and vertical solid lines become one rectangle. Running backwards, the rectangle is
  // shifted by one so that the start is kept and the end left out: from x = 5 to x = 2 it spans 3
  // to 6 and covers 5, 4 and 3. Equal end points give an empty rectangle.
  if (runs.empty() && w == 1 && (a.y == b.y || a.x == b.x)) {
    RECT r;
    if (a.y == b.y)
      r = a.x <= b.x ? RECT{a.x, a.y, b.x, a.y + 1} : RECT{b.x + 1, a.y, a.x + 1, a.y + 1};
    else
      r = a.y <= b.y ? RECT{a.x, a.y, a.x + 1, b.y} : RECT{a.x, b.y + 1, a.x + 1, a.y + 1};
    SolidRect(dc, t, r, pix, code);
    return;
  }
  uint32_t bkPix = PixelFor(t, dc->st.bkColor);
  bool opaqueGaps = dc->st.bkMode == OPAQUE;
  int period = 0;
  for (int r : runs) period += r;
  // Bresenham's line with dy held negative, so one error term serves all directions. From (0,0) to
  // (3,1) err starts at 2 and the pixels are (0,0), (1,0) and (2,1); the loop stops on reaching
  // (3,1).
  int dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
  int dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
  int err = dx + dy, x = a.x, y = a.y, step = 0;
  while (!(x == b.x && y == b.y)) {
    bool on = true;
    if (period) {
      // The position in the pattern counts pixels from the start of this line, so each segment
      // begins with a dash. With runs 18 and 6, step 20 falls in the second run and is a gap.
      int pos = step % period, acc = 0;
      for (size_t i = 0; i < runs.size(); ++i) {
        acc += runs[i];
        if (pos < acc) {
          on = (i % 2) == 0;
          break;
        }
      }
    }
    // In opaque mode the gaps are painted in the background colour, with the same raster code as
    // the dashes.
    if (on || opaqueGaps) {
      uint32_t p = on ? pix : bkPix;
      if (w == 1) {
        Plot(dc, t, x, y, p, code);
      } else {
        for (int j = 0; j < w; ++j)
          for (int i = 0; i < w; ++i) {
            // A wide pen stamps a w by w square around each point; width 3 reaches from -1 to +1,
            // width 2 from -1 to 0. The square can stick out of the target even when the line does
            // not, hence the bounds test.
            int px = x - w / 2 + i, py = y - w / 2 + j;
            if (px >= 0 && py >= 0 && px < t.width && py < t.height) Plot(dc, t, px, py, p, code);
          }
      }
    }
    ++step;
    // Taken once before either update, so both tests judge the same error and a step may be
    // diagonal.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

RECT Ordered(int l, int t, int r, int b) {
  return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Expands the brush to an 8 by 8 tile of target pixels and paints it; when BrushPattern yields no
// tile, nothing is drawn.
void FillWithBrush(DC* dc, const Target& t, RECT r, const Brush* brush, uint8_t code) {
  std::array<uint32_t, 64> pat;
  if (!BrushPattern(dc, brush, t, pat)) return;
  PatRect(dc, t, r, pat.data(), code);
}

}  // namespace

DWORD MoveTo(HDC h, int x, int y) {
  DC* dc = DcOf(h);
  if (!dc) return 0;
  POINT old = dc->st.pos;
  dc->st.pos = POINT{x, y};
  // The old position is packed as 16-bit halves, x low and y high: (-1, 2) gives 0x0002FFFF. An
  // invalid context gives 0, the same as position (0,0); MoveToEx tells the two apart.
  return DWORD(MAKELONG(WORD(old.x), WORD(old.y)));
}

BOOL MoveToEx(HDC h, int x, int y, POINT* previous) {
  DC* dc = DcOf(h);
  if (!dc) return FALSE;
  if (previous) *previous = dc->st.pos;
  dc->st.pos = POINT{x, y};
  return TRUE;
}

DWORD GetCurrentPosition(HDC h) {
  DC* dc = DcOf(h);
  if (!dc) return 0;
  return DWORD(MAKELONG(WORD(dc->st.pos.x), WORD(dc->st.pos.y)));
}

BOOL LineTo(HDC h, int x, int y) {
  DC* dc = DcOf(h);
  if (!dc) return FALSE;
  Target t = TargetOf(dc);
  DrawLine(dc, t, ToTarget(dc, dc->st.pos.x, dc->st.pos.y), ToTarget(dc, x, y),
           PenOf(dc->st.pen));
  // The position is kept in logical coordinates and moves even when the pen draws nothing.
  dc->st.pos = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC h, const POINT* pts, int count) {
  DC* dc = DcOf(h);
  if (!dc || !pts || count < 2) return FALSE;
  Target t = TargetOf(dc);
  const Pen* pen = PenOf(dc->st.pen);
  // Each segment leaves out its end point, which the next one draws as its start, so a raster
  // operation such as XOR does not hit a joint twice. The last point stays undrawn. The current
  // position is neither read nor moved.
  for (int i = 1; i < count; ++i)
    DrawLine(dc, t, ToTarget(dc, pts[i - 1].x, pts[i - 1].y), ToTarget(dc, pts[i].x, pts[i].y), pen);
  return TRUE;
}

BOOL Rectangle(HDC h, int l, int tp, int r, int b) {
  DC* dc = DcOf(h);
  if (!dc) return FALSE;
  Target t = TargetOf(dc);
  // Corners may come in any order; they are sorted before the mapping to the target.
  RECT lr = Ordered(l, tp, r, b);
  RECT tr = LogicalRectToTarget(dc, lr.left, lr.top, lr.right, lr.bottom);
  const Pen* pen = PenOf(dc->st.pen);
  const Brush* brush = BrushOf(dc->st.brush);
  uint8_t code = Rop2ToRop3(dc->st.rop2);
  if (!pen || pen->style == PS_NULL) {
    // Without a border the fill stops one short on the right and at the bottom.
    FillWithBrush(dc, t, RECT{tr.left, tr.top, tr.right - 1, tr.bottom - 1}, brush, code);
    return TRUE;
  }
  int w = std::max(1, pen->width);
  // The fill stays inside the border so that the raster operation does not meet the border pixels
  // a second time.
  FillWithBrush(dc, t, RECT{tr.left + w, tr.top + w, tr.right - w, tr.bottom - w}, brush, code);
  if (DashRuns(pen->style).empty() || w > 1) {
    uint32_t pix = PixelFor(t, pen->color);
    // With no room for an interior the opposite bands would overlap: at height 5 and width 3 both
    // would cover the third row. One solid rectangle touches each pixel once.
    if (tr.bottom - tr.top <= 2 * w || tr.right - tr.left <= 2 * w) {
      SolidRect(dc, t, tr, pix, code);
      return TRUE;
    }
    SolidRect(dc, t, RECT{tr.left, tr.top, tr.right, tr.top + w}, pix, code);
    SolidRect(dc, t, RECT{tr.left, tr.bottom - w, tr.right, tr.bottom}, pix, code);
    // The sides leave out the rows of the top and bottom bands, which already hold the corners.
    SolidRect(dc, t, RECT{tr.left, tr.top + w, tr.left + w, tr.bottom - w}, pix, code);
    SolidRect(dc, t, RECT{tr.right - w, tr.top + w, tr.right, tr.bottom - w}, pix, code);
  } else if (tr.right > tr.left && tr.bottom > tr.top) {
    // Right and bottom are exclusive, so the corners lie one pixel inside. Each line omits its end
    // and the next one starts there, which closes the outline.
    POINT c[5] = {{tr.left, tr.top}, {tr.right - 1, tr.top}, {tr.right - 1, tr.bottom - 1},
                  {tr.left, tr.bottom - 1}, {tr.left, tr.top}};
    for (int i = 1; i < 5; ++i) DrawLine(dc, t, c[i - 1], c[i], pen);
  }
  return TRUE;
}

// Works in two passes: first the filled span of each row, then the painting, where an edge pixel
// is recognised by its neighbours in those spans.
BOOL Ellipse(HDC h, int l, int tp, int r, int b) {
  DC* dc = DcOf(h);
  if (!dc) return FALSE;
  Target t = TargetOf(dc);
  if (!t.px) return TRUE;
  RECT lr = Ordered(l, tp, r, b);
  RECT tr = LogicalRectToTarget(dc, lr.left, lr.top, lr.right, lr.bottom);
  const Pen* pen = PenOf(dc->st.pen);
  bool border = pen && pen->style != PS_NULL;
  if (!border) {
    tr.right -= 1;
    tr.bottom -= 1;
  }
  int rows = tr.bottom - tr.top;
  if (rows <= 0 || tr.right <= tr.left) return TRUE;
  double mx = (tr.left + tr.right) / 2.0, my = (tr.top + tr.bottom) / 2.0;
  double rx = (tr.right - tr.left) / 2.0, ry = rows / 2.0;
  std::vector<std::pair<int, int>> span(size_t(rows), {1, 0});  // empty when first > second
  for (int j = 0; j < rows; ++j) {
    // Rows and columns are measured at pixel centres, hence the 0.5. In a 4 by 4 box at the
    // origin, row 0 has dy = -0.75 and a half width of about 1.32, giving columns 1 to 2; row 1
    // gives 0 to 3.
    double dy = (tr.top + j + 0.5 - my) / ry;
    if (std::fabs(dy) > 1) continue;
    double hw = rx * std::sqrt(1 - dy * dy);
    int a = int(std::ceil(mx - hw - 0.5)), z = int(std::floor(mx + hw - 0.5));
    span[size_t(j)] = {a, z};
  }
  auto inside = [&](int j, int x) {
    if (j < 0 || j >= rows) return false;
    return x >= span[size_t(j)].first && x <= span[size_t(j)].second;
  };
  uint8_t code = Rop2ToRop3(dc->st.rop2);
  std::array<uint32_t, 64> pat;
  bool fill = BrushPattern(dc, BrushOf(dc->st.brush), t, pat);
  POINT po = PatternOrigin(dc);
  uint32_t penPix = border ? PixelFor(t, pen->color) : 0;
  for (int j = 0; j < rows; ++j) {
    int y = tr.top + j;
    if (y < 0 || y >= t.height) continue;
    for (int x = span[size_t(j)].first; x <= span[size_t(j)].second; ++x) {
      if (x < 0 || x >= t.width) continue;
      // A pixel lacking any of its four direct neighbours belongs to the outline. Rows beyond the
      // box count as outside, so the first and last rows are outline throughout.
      bool edge = border && !(inside(j - 1, x) && inside(j + 1, x) && inside(j, x - 1) &&
                              inside(j, x + 1));
      if (edge)
        Plot(dc, t, x, y, penPix, code);
      else if (fill)
        Plot(dc, t, x, y, pat[size_t(((y - po.y) & 7) * 8 + ((x - po.x) & 7))], code);
    }
  }
  return TRUE;
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF color) {
  DC* dc = DcOf(h);
  if (!dc) return CLR_INVALID;
  Target t = TargetOf(dc);
  POINT p = ToTarget(dc, x, y);
  if (!t.px || !InClip(dc, p.x, p.y)) return CLR_INVALID;
  uint32_t v = PixelFor(t, color);
  // Written directly, without the raster operation of the context. The answer is converted back
  // from the stored pixel, so it tells the colour the target really holds.
  t.px[size_t(p.y) * size_t(t.stride) + size_t(p.x)] = v;
  return ColorFromPixel(v);
}

COLORREF GetPixel(HDC h, int x, int y) {
  DC* dc = DcOf(h);
  if (!dc) return CLR_INVALID;
  Target t = TargetOf(dc);
  POINT p = ToTarget(dc, x, y);
  // A pixel outside the clip cannot be read either, even when it lies on the surface.
  if (!t.px || !InClip(dc, p.x, p.y)) return CLR_INVALID;
  return ColorFromPixel(t.px[size_t(p.y) * size_t(t.stride) + size_t(p.x)] & 0xFFFFFF);
}

int FillRect(HDC h, const RECT* rect, HBRUSH brush) {
  DC* dc = DcOf(h);
  Brush* b = BrushOf(WORD(brush));
  if (!dc || !rect || !b) return 0;
  Target t = TargetOf(dc);
  // 0xF0 copies the brush whatever raster operation the context has set. The corners are not
  // sorted here, unlike in Rectangle.
  FillWithBrush(dc, t, LogicalRectToTarget(dc, rect->left, rect->top, rect->right, rect->bottom),
                b, 0xF0);
  return 1;
}

int FrameRect(HDC h, const RECT* rect, HBRUSH brush) {
  DC* dc = DcOf(h);
  Brush* b = BrushOf(WORD(brush));
  if (!dc || !rect || !b) return 0;
  Target t = TargetOf(dc);
  RECT r = LogicalRectToTarget(dc, rect->left, rect->top, rect->right, rect->bottom);
  if (Empty(r)) return 1;
  // Four strips one pixel thick, the sides without the corner rows. At height 1 the top and bottom
  // strips coincide, which does no harm because the brush is copied, not combined.
  FillWithBrush(dc, t, RECT{r.left, r.top, r.right, r.top + 1}, b, 0xF0);
  FillWithBrush(dc, t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, b, 0xF0);
  FillWithBrush(dc, t, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, b, 0xF0);
  FillWithBrush(dc, t, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, b, 0xF0);
  return 1;
}

void InvertRect(HDC h, const RECT* rect) {
  DC* dc = DcOf(h);
  if (!dc || !rect) return;
  Target t = TargetOf(dc);
  // 0x55 inverts the destination and uses no pattern, hence the null. A second call with the same
  // rectangle restores the pixels.
  PatRect(dc, t, LogicalRectToTarget(dc, rect->left, rect->top, rect->right, rect->bottom),
          nullptr, 0x55);
}

void DrawFocusRect(HDC h, const RECT* rect) {
  DC* dc = DcOf(h);
  if (!dc || !rect) return;
  Target t = TargetOf(dc);
  RECT r = LogicalRectToTarget(dc, rect->left, rect->top, rect->right, rect->bottom);
  if (Empty(r)) return;
  std::array<uint32_t, 64> pat;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pat[size_t(y * 8 + x)] = ((x + y) & 1) ? 0u : 0xFFFFFFu;
  std::vector<RECT> edges{RECT{r.left, r.top, r.right, r.top + 1}};
  // 0x5A is XOR with the pattern, so drawing the frame again removes it, and a pixel covered by
  // two strips would vanish at once. These tests drop the strips that would coincide at height or
  // width 1.
  if (r.bottom - r.top > 1) edges.push_back(RECT{r.left, r.bottom - 1, r.right, r.bottom});
  if (r.bottom - r.top > 2) {
    edges.push_back(RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1});
    if (r.right - r.left > 1) edges.push_back(RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1});
  }
  for (const RECT& e : edges) PatRect(dc, t, e, pat.data(), 0x5A);
}
