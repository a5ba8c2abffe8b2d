#pragma once
// Lane layout of the history graph: which column each commit row sits in and
// which edges join a row to the rows of its parents inside the window.

#include <cstdint>
#include <vector>

#include "repo/snapshot.h"

namespace selvane {

struct GraphEdge {
  uint32_t child_row = 0;
  uint32_t child_lane = 0;
  uint32_t parent_row = 0;
  uint32_t parent_lane = 0;
  bool operator==(const GraphEdge&) const = default;
};

struct HistoryLayout {
  std::vector<uint32_t> lanes;  // one per row
  std::vector<GraphEdge> edges;
  uint32_t lane_count = 1;
  bool operator==(const HistoryLayout&) const = default;
};

// Also writes each commit's `lane`.
HistoryLayout layout_history(std::vector<CommitSummary>& commits);

}  // namespace selvane
