// Invalidation, update regions, window device contexts on the screen surface, and
// drawing of frames and the desktop.
#include <algorithm>
#include <cstring>

#include "look.h"
#include "user_internal.h"
#include "win_gdi.h"

namespace platform::user {

namespace {

// Whether anything of the window can reach the screen: it and its ancestors shown and
// drawing, and no ancestor minimised (an icon shows none of its children).
bool Visible(const Window* w) {
  // Climbs the parent chain to the desktop. A window that is itself minimised still counts, since
  // its icon shows. Passing the desktop itself gives true at once.
  auto& s = S();
  bool self = true;
  while (w && w->handle != s.desktop) {
    if (!(w->style & WS_VISIBLE) || w->noRedraw) return false;
    if (!self && (w->style & WS_MINIMIZE)) return false;
    self = false;
    w = W(w->parent);
  }
  // Stopping at the desktop leaves w non-null. A null argument or a parent handle that no longer
  // resolves ends the walk as null, so the window counts as not visible.
  return w != nullptr;
}

RECT ScreenBounds() { return RECT{0, 0, S().screen.width, S().screen.height}; }

// Siblings in front of `w` that clip it.
void CutSiblingsAbove(const Window* w, std::vector<RECT>& rects) {
  auto& s = S();
  Window* p = W(w->parent);
  if (!p) return;
  // Top-level windows are cut by those in front of them whatever their style; child windows only
  // when they carry WS_CLIPSIBLINGS.
  bool clips = (w->parent == s.desktop) || (w->style & WS_CLIPSIBLINGS);
  if (!clips) return;
  for (HWND h : p->children) {
    // Children are kept front to back, so the walk can stop at the window itself: what follows
    // lies behind it.
    if (h == w->handle) break;
    Window* o = W(h);
    if (o && (o->style & WS_VISIBLE)) SubtractFrom(rects, WindowRectScreen(o));
  }
}

}  // namespace

// Returns screen coordinates. The list starts as one rectangle and is only ever cut down: by the
// screen, the window's own children, then the siblings and client area at each level above. An
// unknown, hidden or fully covered window gives an empty list, so a DC built from it draws
// nothing.
std::vector<RECT> VisibleRects(const Window* w, bool clientOnly) {
  auto& s = S();
  std::vector<RECT> rects;
  if (!w) return rects;
  if (w->handle == s.desktop) {
    rects.push_back(ScreenBounds());
    if (Window* d = W(s.desktop))
      for (HWND h : d->children) {
        Window* o = W(h);
        if (o && (o->style & WS_VISIBLE)) SubtractFrom(rects, WindowRectScreen(o));
      }
    return rects;
  }
  if (!Visible(w)) return rects;
  rects.push_back(clientOnly ? ClientRectScreen(w) : WindowRectScreen(w));
  IntersectWith(rects, ScreenBounds());
  // Children are cut out only for client drawing in a WS_CLIPCHILDREN window; other windows may
  // paint over theirs.
  if (clientOnly && (w->style & WS_CLIPCHILDREN))
    for (HWND h : w->children) {
      Window* c = W(h);
      if (c && (c->style & WS_VISIBLE)) SubtractFrom(rects, WindowRectScreen(c));
    }
  const Window* cur = w;
  // Siblings in front of an ancestor cover this window too, so the cut is repeated at each level.
  // The desktop's client area needs no step of its own because the screen bounds were applied
  // above.
  while (cur && cur->handle != s.desktop) {
    CutSiblingsAbove(cur, rects);
    Window* p = W(cur->parent);
    if (p && p->handle != s.desktop) IntersectWith(rects, ClientRectScreen(p));
    cur = p;
  }
  return rects;
}

void MarkFrameDirty(Window* w) {
  if (w) w->ncDirty = true;
}

// `rect` is in client coordinates and is clipped to the client area; null means all of it. With
// `self` false the window's own region and flags stay as they are and only the children are
// marked, which BeginPaint relies on.
void InvalidateClient(Window* w, const RECT* rect, bool erase, bool children, bool self) {
  if (!w) return;
  RECT all{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  RECT r = rect ? Intersect(*rect, all) : all;
  if (self && !Empty(r)) {
    AddDisjoint(w->update, r);
    w->dirty = true;
    if (erase) w->erase = true;
  }
  // A window that clips its children never draws over them, so their contents survive its repaint
  // and they need no marking.
  if (!children || (w->style & WS_CLIPCHILDREN)) return;
  // Children in the area are invalidated along with their parent.
  for (HWND h : w->children) {
    Window* c = W(h);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    // Child rectangles are in this window's client coordinates, like `r`.
    RECT hitArea = Intersect(r, c->rect);
    if (Empty(hitArea)) continue;
    // Moves the hit area into the child's client coordinates. Child rect {10,10,60,40}, client
    // {11,11,59,39} and r {0,0,30,30} give hitArea {10,10,30,30} and local {-1,-1,19,19}; the
    // recursive call clips that to {0,0,19,19}.
    RECT local = Offset(hitArea, -c->client.left, -c->client.top);
    // Any part of the hit area outside the child's client means its frame was touched as well. In
    // the example above, left 10 is less than 11, so the frame is marked.
    bool frame = !(hitArea.left >= c->client.left && hitArea.top >= c->client.top &&
                   hitArea.right <= c->client.right && hitArea.bottom <= c->client.bottom);
    if (frame) c->ncDirty = true;
    InvalidateClient(c, &local, erase, true);
  }
}

void InvalidateScreenArea(const RECT& area) {
  auto& s = S();
  RECT a = Intersect(area, ScreenBounds());
  if (Empty(a)) return;
  Window* d = W(s.desktop);
  if (!d) return;
  // The desktop's client origin is the screen origin, so its region takes screen coordinates
  // unchanged.
  AddDisjoint(d->update, a);
  d->dirty = true;
  d->erase = true;
  // Every visible window under the area repaints its part.
  std::vector<HWND> stack(d->children.begin(), d->children.end());
  // Walks the tree with an explicit stack. Hidden windows and those outside the area are dropped
  // with their whole subtree. WS_CLIPCHILDREN plays no part here, unlike in InvalidateClient: the
  // screen contents are gone for children too.
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    Window* w = W(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    RECT wr = WindowRectScreen(w);
    RECT i = Intersect(wr, a);
    if (Empty(i)) continue;
    RECT cr = ClientRectScreen(w);
    RECT ci = Intersect(cr, a);
    // If the area covers more of the window than of its client, some frame is included. Window
    // {100,100,300,200} with client {101,120,299,199} and area {90,90,150,150} gives
    // {100,100,150,150} against {101,120,150,150}, so the frame is marked.
    if (!EqualRect(&ci, &i)) w->ncDirty = true;
    if (!Empty(ci)) {
      POINT o = ClientOriginScreen(w);
      RECT local = Offset(ci, -o.x, -o.y);
      AddDisjoint(w->update, local);
      w->dirty = true;
      w->erase = true;
    }
    for (HWND c : w->children) stack.push_back(c);
  }
}

namespace {
bool NeedsPaint(const Window* w) { return (w->dirty || w->ncDirty) && Visible(w); }

// Depth-first search that tests a parent before its children, so a parent's drawing comes before
// theirs. A null filter accepts any window, and `out` is written only when the result is true.
bool FindIn(HWND h, HWND filter, HWND& out) {
  Window* w = W(h);
  if (!w) return false;
  // A hidden window ends the search of its whole branch, as none of its children can show either.
  if (h != S().desktop && !(w->style & WS_VISIBLE)) return false;
  // Another task's windows are painted when that task is served, never by the caller.
  if (w->ownTask && !ServingOwnTasks()) return false;
  // A window that fails the filter is still searched below, because the filter window may be one
  // of its descendants.
  bool matches = !filter || h == filter || IsChild(filter, h);
  if (matches && (h == S().desktop ? (w->dirty || w->ncDirty) : NeedsPaint(w))) {
    out = h;
    return true;
  }
  for (HWND c : w->children)
    if (FindIn(c, filter, out)) return true;
  return false;
}
}  // namespace

bool FindPaintWindow(HWND filter, HWND& out) {
  auto& s = S();
  // The desktop first, so windows paint over a fresh background.
  return FindIn(s.desktop, filter, out);
}

bool AnyPaintPending() {
  HWND h;
  return FindPaintWindow(HWND(), h);
}

void PresentRect(const RECT& r) {
  RECT c = Intersect(r, ScreenBounds());
  if (Empty(c)) return;
  // Without a display backend the surface keeps what was drawn and nothing is presented.
  if (DisplayBackend* b = GetDisplayBackend()) b->Present(c);
}

// The caller must delete the brush when `temporary` comes back true and must leave it alone
// otherwise, since it then belongs to the class. A class background of zero gives a null brush.
HBRUSH ClassBrush(const Window* w, bool& temporary) {
  temporary = false;
  WORD b = WORD(w->cls->background);
  if (!b) return HBRUSH();
  // Small values are a system colour index plus one, so that colour 0 differs from no background:
  // value 1 means GetSysColor(0). Larger values are real brush handles.
  if (b <= COLOR_ENDCOLORS + 1) {
    temporary = true;
    return CreateSolidBrush(GetSysColor(b - 1));
  }
  return HBRUSH(b);
}

namespace {

void Fill(HDC dc, RECT r, COLORREF c) {
  if (Empty(r)) return;
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Draws a one-pixel border just inside `r`. Right and bottom are exclusive, so for {0,0,10,10} the
// last row and column filled are 9.
void Frame(HDC dc, RECT r, COLORREF c) {
  Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, c);
  Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
  Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, c);
  Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, c);
}

// A caption box in the raised button look with a glyph.
void Box(HDC dc, RECT r, int glyph) {
  const COLORREF text = GetSysColor(COLOR_BTNTEXT);
  Fill(dc, r, GetSysColor(COLOR_BTNFACE));
  look::RaisedBevel(dc, r);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Each step is one row of the triangle, two pixels narrower than the last: widths 8, 6, 4, 2.
  // The minimise glyph runs down from row cy - 1 to cy + 2, the maximise glyph up from cy + 2 to
  // cy - 1.
  for (int i = 0; i < 4; ++i) {
    if (glyph == 0)  // down triangle: minimise
      Fill(dc, RECT{cx - 4 + i, cy - 1 + i, cx + 4 - i, cy + i}, text);
    else if (glyph == 1)  // up triangle: maximise
      Fill(dc, RECT{cx - 4 + i, cy + 2 - i, cx + 4 - i, cy + 3 - i}, text);
  }
  if (glyph == 2) {  // both: restore
    // Two small triangles with rows 6, 4 and 2 wide, pointing away from each other, with rows cy -
    // 1 to cy + 1 left blank between them.
    for (int i = 0; i < 3; ++i) {
      Fill(dc, RECT{cx - 3 + i, cy - 2 - i, cx + 3 - i, cy - 1 - i}, text);
      Fill(dc, RECT{cx - 3 + i, cy + 2 + i, cx + 3 - i, cy + 3 + i}, text);
    }
  }
}

}  // namespace

void PaintFrame(HWND hwnd) {
  Window* w = W(hwnd);
  if (!w) return;
  // Cleared before the visibility test, so a hidden or minimised window does not stay pending with
  // a frame that cannot be drawn.
  w->ncDirty = false;
  if (!Visible(w) || (w->style & WS_MINIMIZE)) return;
  // The origin of this DC is the window's top left corner, so the rectangles below are relative to
  // the window, not to its client area.
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  int f = FrameThickness(w);
  bool active = w->activeFrame;
  COLORREF frameLine = GetSysColor(COLOR_WINDOWFRAME);
  RECT all{0, 0, width, height};
  if (f == 1) {
    Frame(dc, all, frameLine);
  } else if (f > 1) {
    COLORREF band = (w->style & WS_THICKFRAME)
                        ? GetSysColor(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER)
                        : GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVEBORDER);
    Frame(dc, all, frameLine);
    // Rings go from the outside in. With f = 4, ring 0 is a frame line, rings 1 and 2 are the
    // coloured band, and ring 3 is the inner frame line.
    for (int i = 1; i < f - 1; ++i) Frame(dc, RECT{i, i, width - i, height - i}, band);
    Frame(dc, RECT{f - 1, f - 1, width - f + 1, height - f + 1}, frameLine);
  }
  int cap = CaptionHeight(w);
  if (cap) {
    RECT band = CaptionRect(w);
    Fill(dc, band, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    Fill(dc, RECT{band.left, band.bottom, band.right, band.bottom + 1}, frameLine);
    RECT textArea = band;
    RECT sys = SysMenuBoxRect(w);
    if (!Empty(sys)) {
      // The system-menu box: a bar on grey, as the platform drew it.
      Fill(dc, sys, GetSysColor(COLOR_BTNFACE));
      Fill(dc, RECT{sys.right, sys.top, sys.right + 1, sys.bottom}, frameLine);
      int cy = (sys.top + sys.bottom) / 2;
      Fill(dc, RECT{sys.left + 3, cy - 1, sys.right - 3, cy + 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
      Frame(dc, RECT{sys.left + 2, cy - 2, sys.right - 2, cy + 3}, GetSysColor(COLOR_BTNTEXT));
      textArea.left = sys.right + 1;
    }
    // The minimise box is handled last, so its left edge ends the title area when both boxes are
    // present.
    RECT mx = MaxBoxRect(w), mn = MinBoxRect(w);
    if (!Empty(mx)) {
      Box(dc, mx, (w->style & WS_MAXIMIZE) ? 2 : 1);
      textArea.right = mx.left;
    }
    if (!Empty(mn)) {
      Box(dc, mn, 0);
      textArea.right = mn.left;
    }
    if (!Empty(mx) || !Empty(mn))
      Fill(dc, RECT{textArea.right - 1, band.top, textArea.right, band.bottom}, frameLine);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DrawText(dc, w->text.c_str(), int(w->text.size()), &textArea,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }
  RECT bar = MenuBarRect(w);
  if (!Empty(bar) && S().menuHooks.paintBar) S().menuHooks.paintBar(hwnd, dc, bar);
  // The hook runs code outside this function, so the window is looked up again in case it was
  // destroyed. The scroll bar steps below repeat the lookup for the same reason.
  w = W(hwnd);
  if (w) {
    int overlap = f ? 1 : 0;
    // Both `client` and `rect` are in the parent's coordinates; subtracting the window's corner
    // gives window coordinates to match the DC.
    RECT c = Offset(w->client, -w->rect.left, -w->rect.top);
    auto& sh = S().scrollHooks;
    if ((w->style & WS_VSCROLL) && w->vScrollShown) {
      // The bar lies just outside the client's right edge. In a framed window it grows one pixel
      // at each end: a client from 20 to 120 gives a bar from 19 to 121.
      RECT r{c.right, c.top - overlap, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom + overlap};
      if (sh.paintBar) sh.paintBar(hwnd, dc, r, true);
      else {
        Fill(dc, r, GetSysColor(COLOR_SCROLLBAR));
        Frame(dc, r, frameLine);
      }
    }
    if ((w = W(hwnd)) && (w->style & WS_HSCROLL) && w->hScrollShown) {
      RECT r{c.left - overlap, c.bottom, c.right + overlap, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
      if (sh.paintBar) sh.paintBar(hwnd, dc, r, false);
      else {
        Fill(dc, r, GetSysColor(COLOR_SCROLLBAR));
        Frame(dc, r, frameLine);
      }
    }
    if ((w = W(hwnd)) && (w->style & WS_VSCROLL) && (w->style & WS_HSCROLL) && w->vScrollShown &&
        w->hScrollShown)
      Fill(dc, RECT{c.right, c.bottom, c.right + GetSystemMetrics(SM_CXVSCROLL) - overlap,
                    c.bottom + GetSystemMetrics(SM_CYHSCROLL) - overlap},
           GetSysColor(COLOR_BTNFACE));
  }
  ReleaseDC(hwnd, dc);
}

RECT IconTitleArea(const Window* w) {
  RECT r = WindowRectScreen(w);
  int centre = (r.left + r.right) / 2;
  return RECT{centre - 100, r.bottom, centre + 100, r.bottom + 20};
}

// Accepts null. A minimised window whose class has no icon returns false and so gets an ordinary
// WM_PAINT from UpdateWindow.
bool PaintsAsIcon(const Window* w) {
  return w && (w->style & WS_MINIMIZE) && WORD(w->cls->icon) != 0;
}

void PaintDesktop(HWND desktop, HDC dc, const RECT& area) {
  Fill(dc, area, GetSysColor(COLOR_BACKGROUND));
  // Minimised windows: their icon, and the title beneath it.
  auto& s = S();
  Window* d = W(desktop);
  if (!d) return;
  for (HWND h : d->children) {
    Window* w = W(h);
    if (!w || !(w->style & WS_VISIBLE) || !(w->style & WS_MINIMIZE)) continue;
    RECT r = WindowRectScreen(w);
    // The title is centred under the icon and kept on the screen.
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DWORD extent = GetTextExtent(dc, w->text.c_str(), int(w->text.size()));
    SelectObject(dc, oldFont);
    // The low word of the extent is the text width. Four pixels of margin are added and the total
    // is capped at 200: 60 becomes 64, 230 becomes 200.
    int width = std::min<int>(LOWORD(extent) + 4, 200);
    int centre = (r.left + r.right) / 2;
    // The right edge is built from the left one so that halving an odd width loses no pixel:
    // centre 100 and width 65 give 68 to 133.
    RECT t{centre - width / 2, r.bottom + 2, centre - width / 2 + width, r.bottom + 18};
    if (t.left < 0) OffsetRect(&t, -t.left, 0);
    if (t.right > s.screen.width) OffsetRect(&t, s.screen.width - t.right, 0);
    bool active = s.active == h;
    if (active) Fill(dc, t, GetSysColor(COLOR_ACTIVECAPTION));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, active ? GetSysColor(COLOR_CAPTIONTEXT) : GetSysColor(COLOR_WINDOWTEXT));
    oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DrawText(dc, w->text.c_str(), int(w->text.size()), &t,
             DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    SelectObject(dc, oldFont);
  }
}

}  // namespace platform::user

using namespace platform::user;

// For a null or desktop handle `rect` is in screen coordinates, the windows under it are marked
// too, and the background is erased whatever `erase` says. For other windows it is in client
// coordinates.
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    InvalidateScreenArea(rect ? *rect : RECT{0, 0, S().screen.width, S().screen.height});
    return;
  }
  Window* w = W(hwnd);
  if (!w) return;
  if (hwnd == S().desktop) {
    InvalidateScreenArea(rect ? *rect : RECT{0, 0, S().screen.width, S().screen.height});
    return;
  }
  InvalidateClient(w, rect, erase != FALSE, true);
}

void ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = W(hwnd);
  if (!w || !w->dirty) return;
  // A partial validation leaves the window dirty until its region is used up. The frame mark is
  // not touched here.
  if (rect) SubtractFrom(w->update, *rect);
  if (!rect || w->update.empty()) {
    w->dirty = false;
    w->erase = false;
    w->update.clear();
  }
}

namespace platform::user {
namespace {

// The part of the update region that can reach the screen, in screen coordinates.
std::vector<RECT> UpdateOnScreen(const Window* w, POINT origin) {
  // The stored region is in client coordinates, so it is moved to the screen before being
  // intersected with what is visible.
  std::vector<RECT> region;
  for (const RECT& r : w->update) region.push_back(Offset(r, origin.x, origin.y));
  return IntersectLists(VisibleRects(w, true), region);
}

POINT PaintOrigin(HWND hwnd, const Window* w) {
  return hwnd == S().desktop ? POINT{0, 0} : ClientOriginScreen(w);
}

}  // namespace
}  // namespace platform::user

// Asking does not validate: the update region stays. With `erase` set, a pending background erase
// is carried out now, so BeginPaint need not repeat it.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
  Window* w = W(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->dirty ? Bounds(w->update) : RECT{0, 0, 0, 0};
  if (erase && w->dirty && w->erase) {
    // The background goes only where the window is to be painted again.
    HDC dc = platform::CreateSurfaceDC(&S().screen, PaintOrigin(hwnd, w),
                                       UpdateOnScreen(w, PaintOrigin(hwnd, w)));
    // Cleared before the message so that a nested call from the handler does not erase again. A
    // zero answer means the background was not erased, and the flag goes back up for the next
    // attempt.
    w->erase = false;
    if (!SendMessage(hwnd, WM_ERASEBKGND, WPARAM(WORD(dc)), 0) && W(hwnd)) W(hwnd)->erase = true;
    ReleaseDC(hwnd, dc);
  }
  return w->dirty ? TRUE : FALSE;
}

void UpdateWindow(HWND hwnd) {
  Window* w = W(hwnd);
  if (!w) return;
  // Only a frame with no client painting due is drawn here; when the client is dirty too,
  // BeginPaint sends WM_NCPAINT itself.
  if (w->ncDirty && !w->dirty && (w->style & WS_VISIBLE)) {
    w->ncDirty = false;
    SendMessage(hwnd, WM_NCPAINT, 0, 0);
  }
  w = W(hwnd);
  if (w && w->dirty && (w->style & WS_VISIBLE))
    SendMessage(hwnd, PaintsAsIcon(w) ? WM_PAINTICON : WM_PAINT, 0, 0);
  w = W(hwnd);
  if (!w) return;
  // Children with something to paint follow their parent.
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) {
    Window* c = W(k);
    if (c && (c->style & WS_VISIBLE) && (c->dirty || c->ncDirty)) UpdateWindow(k);
  }
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = W(hwnd);
  if (!w || !ps) return HDC();
  CaretOff();
  *ps = PAINTSTRUCT{};
  if (w->ncDirty) {
    SendMessage(hwnd, WM_NCPAINT, 0, 0);
    if (!(w = W(hwnd))) return HDC();
    w->ncDirty = false;
  }
  RECT all{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  // Painting a window that is not dirty gives an empty region, and with it a DC that draws nothing
  // and an empty rcPaint.
  if (!w->dirty) w->update.clear();
  IntersectWith(w->update, all);
  RECT upd = Bounds(w->update);
  bool erase = w->dirty && w->erase;
  POINT o = PaintOrigin(hwnd, w);
  // Drawing reaches only the region to paint, not all of its bounding rectangle: what
  // lies between its parts (a child's face, say) was not invalidated and stays.
  std::vector<RECT> vis = UpdateOnScreen(w, o);
  std::vector<RECT> region;
  // Taken only after `vis` was computed, which reads the same region. Emptying it before any erase
  // message lets an invalidation made by the handler start a new region instead of being lost.
  region.swap(w->update);
  w->dirty = false;
  w->erase = false;
  // A window that does not clip its children paints over them: the children under its
  // region paint again after it, even those that painted themselves since it was
  // invalidated (a button that took the focus as a covering window closed).
  if (!(w->style & WS_CLIPCHILDREN) && hwnd != S().desktop)
    for (const RECT& r : region) InvalidateClient(w, &r, true, true, false);
  HDC dc = platform::CreateSurfaceDC(&S().screen, o, vis);
  ps->hdc = dc;
  ps->rcPaint = upd;
  // Stays TRUE only when an erase was due and the WM_ERASEBKGND handler returned zero, telling the
  // application to erase for itself.
  ps->fErase = TRUE;
  if (erase && dc) {
    if (SendMessage(hwnd, WM_ERASEBKGND, WPARAM(WORD(dc)), 0)) ps->fErase = FALSE;
  } else {
    ps->fErase = FALSE;
  }
  return dc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  (void)hwnd;
  if (!ps || !ps->hdc) return;
  DeleteDC(ps->hdc);
  Window* w = W(hwnd);
  if (w) {
    POINT o = hwnd == S().desktop ? POINT{0, 0} : ClientOriginScreen(w);
    // rcPaint is in client coordinates and is moved to the screen here. The caller must pass back
    // the structure as BeginPaint filled it, or the wrong area is presented.
    PresentRect(Offset(ps->rcPaint, o.x, o.y));
  }
  CaretOn();
}

HDC GetDC(HWND hwnd) {
  auto& s = S();
  if (!s.initialized) return HDC();
  CaretOff();
  // A screen DC covers everything, windows included, whereas BeginPaint on the desktop draws only
  // around them.
  if (!hwnd || hwnd == s.desktop) {
    std::vector<RECT> all{RECT{0, 0, s.screen.width, s.screen.height}};
    return platform::CreateSurfaceDC(&s.screen, POINT{0, 0}, all);
  }
  Window* w = W(hwnd);
  if (!w) return HDC();
  return platform::CreateSurfaceDC(&s.screen, ClientOriginScreen(w), VisibleRects(w, true));
}

HDC GetWindowDC(HWND hwnd) {
  auto& s = S();
  CaretOff();
  if (!hwnd || hwnd == s.desktop) return GetDC(hwnd);
  Window* w = W(hwnd);
  if (!w) return HDC();
  RECT r = WindowRectScreen(w);
  // Clips to the whole window including its frame, and children are not cut out even with
  // WS_CLIPCHILDREN.
  return platform::CreateSurfaceDC(&s.screen, POINT{r.left, r.top}, VisibleRects(w, false));
}

int ReleaseDC(HWND hwnd, HDC dc) {
  if (!dc) return 0;
  Window* w = W(hwnd);
  // What was drawn is not tracked, so the whole window is presented, or the whole screen when the
  // handle is null or the window has gone.
  RECT area = w ? (hwnd == S().desktop ? RECT{0, 0, S().screen.width, S().screen.height}
                                       : WindowRectScreen(w))
                : RECT{0, 0, S().screen.width, S().screen.height};
  DeleteDC(dc);
  PresentRect(area);
  CaretOn();
  return 1;
}
