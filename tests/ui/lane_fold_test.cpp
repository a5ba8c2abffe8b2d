// The graph column folds the lanes it has no room for: whatever lane a commit
// is on, its dot lands inside the column, and lanes that fit keep their own.

#include <gtest/gtest.h>

#include "ui/lane_fold.h"

using selvane::ui::fold_lanes;

TEST(LaneFold, EveryCommitsDotIsInsideTheGraphColumn) {
  // The list's geometry: lane 0's centre 25 px into the list, 18 px apart,
  // merge dots of radius 6.5; the column ends where the text's room starts.
  constexpr double left = 0, first_x = 25, pitch = 18, radius = 6.5;
  const struct {
    const char* name;
    uint32_t lanes;
    double right;  // the column's right edge
    uint32_t commit_lane;
    bool folded;
    double x;  // where the commit's dot goes
  } cases[] = {
      {"one lane", 1, 50, 0, false, 25},
      {"few lanes, room to spare", 3, 400, 2, false, 61},
      // Ten lanes need 25 + 9 * 18 + 6.5 = 193.5 px.
      {"exactly the room", 10, 193.5, 9, false, 187},
      {"one lane too many", 11, 193.5, 10, true, 187},
      {"one lane too many, the last own lane", 11, 193.5, 8, true, 169},
      {"50 lanes, commit on lane 0", 50, 360, 0, true, 25},
      {"50 lanes, commit in the middle", 50, 360, 25, true, 349},
      {"50 lanes, commit on the last lane", 50, 360, 49, true, 349},
      {"50 lanes in a column with room for one dot", 50, 32, 49, true, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fold = fold_lanes(c.lanes, first_x, c.right, pitch, radius);
    EXPECT_EQ(fold.folded, c.folded);
    EXPECT_DOUBLE_EQ(fold.x(c.commit_lane), c.x);
    for (uint32_t lane = 0; lane < c.lanes; ++lane) {
      EXPECT_GE(fold.x(lane) - radius, left) << "lane " << lane;
      EXPECT_LE(fold.x(lane) + radius, c.right) << "lane " << lane;
      // Lanes that fit keep a column each, left of the marker.
      if (!fold.is_folded(lane) && lane > 0) {
        EXPECT_DOUBLE_EQ(fold.x(lane) - fold.x(lane - 1), pitch);
      }
      if (fold.is_folded(lane)) {
        EXPECT_DOUBLE_EQ(fold.x(lane), fold.edge_x());
      }
    }
    // The marker is the column after the last own lane.
    if (c.folded && fold.own > 0) {
      EXPECT_DOUBLE_EQ(fold.edge_x() - fold.x(fold.own - 1), pitch);
    }
  }
}
