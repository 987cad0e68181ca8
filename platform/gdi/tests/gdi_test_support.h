// A small screen in memory with a window context on it, for pixel-exact checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "surface.h"
#include "win_gdi.h"

namespace gditest {

struct TestScreen {
  std::vector<uint32_t> px;
  platform::Surface surface;
  HDC dc;

  TestScreen(int w, int h, uint32_t fill, POINT origin = {0, 0}, std::vector<RECT> visible = {})
      : px(size_t(w) * size_t(h), fill), surface{px.data(), w, h, w} {
    if (visible.empty()) visible.push_back(RECT{0, 0, w, h});
    dc = platform::CreateSurfaceDC(&surface, origin, visible);
  }
  ~TestScreen() { DeleteDC(dc); }
  TestScreen(const TestScreen&) = delete;
  TestScreen& operator=(const TestScreen&) = delete;

  uint32_t At(int x, int y) const { return px[size_t(y) * size_t(surface.width) + size_t(x)]; }
  // Surface positions whose pixel is not `fill`.
  std::set<std::pair<int, int>> Changed(uint32_t fill) const {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < surface.height; ++y)
      for (int x = 0; x < surface.width; ++x)
        if (At(x, y) != fill) out.insert({x, y});
    return out;
  }
};

using PointSet = std::set<std::pair<int, int>>;

inline PointSet RectPoints(int l, int t, int r, int b) {  // right and bottom exclusive
  PointSet s;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) s.insert({x, y});
  return s;
}

}  // namespace gditest
