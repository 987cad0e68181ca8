/*
 * Half-open rectangle arithmetic, and list operations built from it. Cutting goes through
 * AppendDifference, which splits one rectangle around another. SubtractFrom applies a cut to each
 * member, while AddDisjoint cuts the newcomer by each member already held. The list operations
 * build their result in a separate vector, so a list is not changed while it is being walked.
 */
#include "rect_list.h"

#include <algorithm>

namespace platform {

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (Empty(r)) return RECT{0, 0, 0, 0};
  return r;
}

RECT Union(const RECT& a, const RECT& b) {
  // Bounds starts from an all-zero rectangle; without this test its result would always stretch to
  // the origin.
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

void AppendDifference(const RECT& a, const RECT& cut, std::vector<RECT>& out) {
  RECT i = Intersect(a, cut);
  if (Empty(i)) {
    if (!Empty(a)) out.push_back(a);
    return;
  }
  // The bands above and below take the full width, the side pieces only the rows of the overlap,
  // so no two pieces share a pixel. {0,0,10,10} cut by {3,3,6,6} leaves areas 30, 40, 9 and 12:
  // 100 less 9.
  if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}

void SubtractFrom(std::vector<RECT>& rects, const RECT& cut) {
  if (Empty(cut)) return;
  std::vector<RECT> out;
  out.reserve(rects.size() + 4);
  for (const RECT& r : rects) AppendDifference(r, cut, out);
  rects.swap(out);
}

void AddDisjoint(std::vector<RECT>& rects, const RECT& r) {
  std::vector<RECT> pieces;
  if (!Empty(r)) pieces.push_back(r);
  for (const RECT& have : rects) {
    std::vector<RECT> next;
    for (const RECT& p : pieces) AppendDifference(p, have, next);
    pieces.swap(next);
    if (pieces.empty()) return;
  }
  rects.insert(rects.end(), pieces.begin(), pieces.end());
}

void IntersectWith(std::vector<RECT>& rects, const RECT& clip) {
  std::vector<RECT> out;
  for (const RECT& r : rects) {
    RECT i = Intersect(r, clip);
    if (!Empty(i)) out.push_back(i);
  }
  rects.swap(out);
}

std::vector<RECT> IntersectLists(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  std::vector<RECT> out;
  // Two disjoint lists give a disjoint result.
  for (const RECT& x : a)
    for (const RECT& y : b) {
      RECT i = Intersect(x, y);
      if (!Empty(i)) out.push_back(i);
    }
  return out;
}

RECT Bounds(const std::vector<RECT>& rects) {
  RECT b{0, 0, 0, 0};
  for (const RECT& r : rects) b = Union(b, r);
  return b;
}

}  // namespace platform
