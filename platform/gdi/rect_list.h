// Rectangles and lists of them: the one arithmetic behind a device context's clip and the
// window system's visible and update regions. A list holds disjoint rectangles, so that no
// pixel is drawn twice (XOR would undo itself) and areas add up.
#pragma once

#include <vector>

#include "win_types.h"

namespace platform {

inline bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// Empty results are all RECT{0, 0, 0, 0}.
RECT Intersect(const RECT& a, const RECT& b);
// The bounding rectangle; an empty side gives the other.
RECT Union(const RECT& a, const RECT& b);
RECT Offset(RECT r, int dx, int dy);

// Appends the parts of `from` outside `cut` (at most four, above, below, left, right).
void AppendDifference(const RECT& from, const RECT& cut, std::vector<RECT>& out);
void SubtractFrom(std::vector<RECT>& rects, const RECT& cut);
// Adds the parts of `r` the list does not hold yet.
void AddDisjoint(std::vector<RECT>& rects, const RECT& r);
void IntersectWith(std::vector<RECT>& rects, const RECT& clip);
std::vector<RECT> IntersectLists(const std::vector<RECT>& a, const std::vector<RECT>& b);
RECT Bounds(const std::vector<RECT>& rects);

}  // namespace platform
