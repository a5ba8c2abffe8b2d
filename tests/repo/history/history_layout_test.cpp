/*
 * Checks layout_history on small hand-written histories, listed newest first. Each case compares
 * the lane given to every row, the edges, the lane count, and the lane written back into each
 * input commit. The rows helper turns "id:parent,parent" strings into CommitSummary records.
 */
#include <gtest/gtest.h>

#include "repo/history/history_layout.h"

using namespace selvane;

namespace {

// Rows given as "id:parent,parent".
std::vector<CommitSummary> rows(std::initializer_list<const char*> texts) {
  std::vector<CommitSummary> out;
  for (std::string text : texts) {
    CommitSummary c;
    const auto colon = text.find(':');
    c.id = text.substr(0, colon);
    if (colon != std::string::npos) {
      std::string rest = text.substr(colon + 1);
      size_t pos = 0;
      // "m:p,q" gives parents "p" then "q". With nothing after the colon, rest is empty and no
      // parent is added.
      while (pos <= rest.size() && !rest.empty()) {
        const auto comma = rest.find(',', pos);
        c.parents.push_back(rest.substr(pos, comma - pos));
        if (comma == std::string::npos) break;
        pos = comma + 1;
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

TEST(HistoryLayout, Cases) {
  const struct {
    const char* name;
    std::vector<CommitSummary> commits;
    std::vector<uint32_t> lanes;
    std::vector<GraphEdge> edges;
    uint32_t lane_count;
  } cases[] = {
      {"empty", {}, {}, {}, 1},
      {"linear", rows({"c:b", "b:a", "a"}), {0, 0, 0}, {{0, 0, 1, 0}, {1, 0, 2, 0}}, 1},
      {"merge with side branch", rows({"m:a,b", "b:a", "a"}), {0, 1, 0}, {{0, 0, 2, 0}, {0, 0, 1, 1}, {1, 1, 2, 0}}, 2},
      {"two tips share a parent", rows({"x:a", "y:a", "a"}), {0, 1, 0}, {{0, 0, 2, 0}, {1, 1, 2, 0}}, 2},
      {"parents outside the window give no edges", rows({"m:p,q", "z"}), {0, 0}, {}, 1},
      {"freed lane is reused",
       rows({"m:a,b", "b:a", "a:r", "n:r", "r"}),
       {0, 1, 0, 1, 0},
       {{0, 0, 2, 0}, {0, 0, 1, 1}, {1, 1, 2, 0}, {2, 0, 4, 0}, {3, 1, 4, 0}},
       2},
  };
  // Each case is taken by copy because cases is const. layout_history writes lanes into the
  // commits, and the last check reads them back from this copy.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    const HistoryLayout layout = layout_history(c.commits);
    EXPECT_EQ(layout.lanes, c.lanes);
    EXPECT_EQ(layout.edges, c.edges);
    EXPECT_EQ(layout.lane_count, c.lane_count);
    for (size_t i = 0; i < c.commits.size(); ++i) EXPECT_EQ(c.commits[i].lane, c.lanes[i]);
  }
}
