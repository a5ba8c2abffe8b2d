#pragma once
// Whether something is drawn in a part of a frame: pixels that stand out from
// the colour at the part's top-left corner (text or marks on a plain fill).

#include <algorithm>
#include <cstdlib>

#include "toolkit/geometry.h"
#include "toolkit/headless.h"

namespace selvane::test {

inline long count_ink(const vanto_ui::headless::Pixels& p, const vanto_ui::Rect& r) {
  const int x0 = std::max(static_cast<int>(r.x0), 0), y0 = std::max(static_cast<int>(r.y0), 0);
  const int x1 = std::min(static_cast<int>(r.x1), p.width), y1 = std::min(static_cast<int>(r.y1), p.height);
  if (x0 >= x1 || y0 >= y1) return 0;
  const uint32_t bg = p.at(x0, y0);
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t c = p.at(x, y);
      int d = 0;
      for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((c >> shift) & 255) - int((bg >> shift) & 255)));
      n += d > 60;
    }
  return n;
}

}  // namespace selvane::test
