#include "ui/lane_fold.h"

#include <algorithm>
#include <cmath>

namespace selvane::ui {

LaneFold fold_lanes(uint32_t lane_count, double first_x, double right, double pitch, double radius) {
  LaneFold fold;
  fold.first_x = first_x;
  fold.pitch = pitch;
  const double room = std::floor((right - radius - first_x) / pitch) + 1;
  const uint32_t columns = room < 1 ? 1 : room > 1e6 ? 1000000u : static_cast<uint32_t>(room);
  const uint32_t lanes = std::max<uint32_t>(lane_count, 1);
  if (lanes <= columns) {
    fold.own = lanes;
    return fold;
  }
  // The last column is the marker: one column fewer for lanes of their own.
  fold.own = columns - 1;
  fold.folded = true;
  return fold;
}

}  // namespace selvane::ui
