// Rectangle helpers of USER and the rectangle lists the window system clips with.
#include <algorithm>

#include "user_internal.h"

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
  if (r) *r = platform::user::Offset(*r, dx, dy);
}
BOOL IsRectEmpty(const RECT* r) { return !r || platform::user::Empty(*r); }
BOOL IntersectRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r = platform::user::Intersect(*a, *b);
  if (platform::user::Empty(r)) {
    *d = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
BOOL UnionRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  *d = platform::user::Union(*a, *b);
  return !platform::user::Empty(*d);
}
BOOL SubtractRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r = *a;
  RECT i = platform::user::Intersect(*a, *b);
  if (!platform::user::Empty(i)) {
    // Only a cut that spans a whole side shrinks the rectangle.
    if (i.top == r.top && i.bottom == r.bottom) {
      if (i.left == r.left) r.left = i.right;
      else if (i.right == r.right) r.right = i.left;
    } else if (i.left == r.left && i.right == r.right) {
      if (i.top == r.top) r.top = i.bottom;
      else if (i.bottom == r.bottom) r.bottom = i.top;
    }
  }
  if (platform::user::Empty(r)) {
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
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

namespace platform::user {

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (Empty(r)) return RECT{0, 0, 0, 0};
  return r;
}

RECT Union(const RECT& a, const RECT& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

RECT Offset(RECT r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}

void SubtractFrom(std::vector<RECT>& rects, const RECT& cut) {
  if (Empty(cut)) return;
  std::vector<RECT> out;
  out.reserve(rects.size() + 4);
  for (const RECT& r : rects) {
    RECT i = Intersect(r, cut);
    if (Empty(i)) {
      out.push_back(r);
      continue;
    }
    if (i.top > r.top) out.push_back(RECT{r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
    if (i.left > r.left) out.push_back(RECT{r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out.push_back(RECT{i.right, i.top, r.right, i.bottom});
  }
  rects.swap(out);
}

void AddTo(std::vector<RECT>& rects, const RECT& more) {
  if (Empty(more)) return;
  SubtractFrom(rects, more);
  rects.push_back(more);
}

std::vector<RECT> IntersectLists(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  std::vector<RECT> out;
  for (const RECT& x : a)
    for (const RECT& y : b) {
      RECT i = Intersect(x, y);
      if (!Empty(i)) out.push_back(i);
    }
  return out;
}

void IntersectWith(std::vector<RECT>& rects, const RECT& clip) {
  std::vector<RECT> out;
  for (const RECT& r : rects) {
    RECT i = Intersect(r, clip);
    if (!Empty(i)) out.push_back(i);
  }
  rects.swap(out);
}

RECT Bounds(const std::vector<RECT>& rects) {
  RECT b{0, 0, 0, 0};
  for (const RECT& r : rects) b = Union(b, r);
  return b;
}

}  // namespace platform::user
