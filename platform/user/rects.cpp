// The rectangle helpers of USER, on the arithmetic GDI clips with.
#include <algorithm>

#include "user_internal.h"

// Fills, moves and combines rectangles in place, leaving intersection, union, offset and the
// emptiness test to `platform`. Null pointers are tolerated throughout: the setters do nothing and
// the BOOL functions answer FALSE, except IsRectEmpty, which counts null as empty. The combining
// functions read both sources before they write `*d`, so the target may be one of the sources.
void SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (r) *r = RECT{left, top, right, bottom};
}
void SetRectEmpty(RECT* r) {
  if (r) *r = RECT{0, 0, 0, 0};
}
void CopyRect(RECT* d, const RECT* s) {
  if (d && s) *d = *s;
}
void InflateRect(RECT* r, int dx, int dy) {
  if (!r) return;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
}
void OffsetRect(RECT* r, int dx, int dy) {
  if (r) *r = platform::Offset(*r, dx, dy);
}
BOOL IsRectEmpty(const RECT* r) { return !r || platform::Empty(*r); }
BOOL IntersectRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r = platform::Intersect(*a, *b);
  if (platform::Empty(r)) {
    *d = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
BOOL UnionRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  *d = platform::Union(*a, *b);
  return !platform::Empty(*d);
}
// Cutting {60,0,200,50} from {0,0,100,50} gives the overlap {60,0,100,50}, which has the full
// height and touches the right side, so {0,0,60,50} remains. A hole or a cut corner leaves `a`
// whole.
BOOL SubtractRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r = *a;
  RECT i = platform::Intersect(*a, *b);
  if (!platform::Empty(i)) {
    // Only a cut that spans a whole side shrinks the rectangle.
    if (i.top == r.top && i.bottom == r.bottom) {
      if (i.left == r.left) r.left = i.right;
      else if (i.right == r.right) r.right = i.left;
    } else if (i.left == r.left && i.right == r.right) {
      if (i.top == r.top) r.top = i.bottom;
      else if (i.bottom == r.bottom) r.bottom = i.top;
    }
  }
  if (platform::Empty(r)) {
    *d = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}
// Left and top are inside, right and bottom outside: 0 to 100 holds 99 but not 100.
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
