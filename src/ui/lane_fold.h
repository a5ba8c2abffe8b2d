#pragma once
// Where the history graph draws each lane when its column has room for fewer
// lanes than the history has. The lanes that fit keep a column each; the
// rest share the last column, the edge marker, so that a commit on any lane
// still gets its dot, in its lane's colour, inside the graph column.

#include <cstdint>

namespace selvane::ui {

struct LaneFold {
  double first_x = 0;  // the centre of lane 0
  double pitch = 18;
  uint32_t own = 1;     // lanes 0 .. own-1 are drawn in a column of their own
  bool folded = false;  // lanes from `own` on are drawn at the edge marker

  bool is_folded(uint32_t lane) const { return folded && lane >= own; }
  double edge_x() const { return first_x + pitch * own; }
  double x(uint32_t lane) const { return is_folded(lane) ? edge_x() : first_x + pitch * lane; }
};

// `first_x` is lane 0's centre and `right` the column's right edge; a dot of
// `radius` around any lane's x stays left of `right` (when one dot fits at all).
LaneFold fold_lanes(uint32_t lane_count, double first_x, double right, double pitch, double radius);

}  // namespace selvane::ui
