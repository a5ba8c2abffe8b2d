/*
 * Gives each commit row a lane column and lists the edges to parents inside the window, in one
 * pass over the rows from top to bottom. `lanes` holds, for each column, the id it waits for. A
 * row takes the lane already waiting for it, or else a free or new one, and then hands that lane
 * on to its first parent. The views in `lanes` and `row_of` point into the ids in `commits`, so
 * those ids must stay unchanged during the call.
 */
#include "repo/history/history_layout.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace selvane {
namespace {

// A lane either waits for a commit id or is free (empty view).
using Lanes = std::vector<std::string_view>;

std::optional<size_t> lane_expecting(const Lanes& lanes, std::string_view id) {
  const auto it = std::find(lanes.begin(), lanes.end(), id);
  if (it == lanes.end()) return std::nullopt;
  return static_cast<size_t>(it - lanes.begin());
}

size_t free_or_new_lane(Lanes& lanes) {
  const auto it = std::find(lanes.begin(), lanes.end(), std::string_view());
  if (it != lanes.end()) return static_cast<size_t>(it - lanes.begin());
  lanes.emplace_back();
  return lanes.size() - 1;
}

}  // namespace

HistoryLayout layout_history(std::vector<CommitSummary>& commits) {
  HistoryLayout layout;
  std::unordered_map<std::string_view, uint32_t> row_of;
  row_of.reserve(commits.size());
  for (uint32_t r = 0; r < commits.size(); ++r) row_of.emplace(commits[r].id, r);

  Lanes lanes;
  size_t max_lanes = 0;
  layout.lanes.reserve(commits.size());
  for (uint32_t r = 0; r < commits.size(); ++r) {
    CommitSummary& row = commits[r];
    size_t lane;
    // An empty id is not searched for, because it would match any free lane.
    if (auto expecting = row.id.empty() ? std::nullopt : lane_expecting(lanes, row.id))
      lane = *expecting;
    else
      lane = free_or_new_lane(lanes);
    layout.lanes.push_back(static_cast<uint32_t>(lane));
    row.lane = static_cast<uint32_t>(lane);
    // Freed now so that a later row can take it when no parent claims it.
    lanes[lane] = {};

    for (size_t p = 0; p < row.parents.size(); ++p) {
      const std::string& parent = row.parents[p];
      const auto parent_row = row_of.find(parent);
      if (parent_row == row_of.end()) continue;  // outside the window
      size_t parent_lane;
      // A parent that another lane already waits for keeps that lane, so two children of one
      // parent meet in a single column.
      if (auto expecting = lane_expecting(lanes, parent)) {
        parent_lane = *expecting;
      } else if (p == 0) {
        if (lane >= lanes.size()) lanes.resize(lane + 1);
        lanes[lane] = parent;
        parent_lane = lane;
      } else {
        parent_lane = free_or_new_lane(lanes);
        lanes[parent_lane] = parent;
      }
      layout.edges.push_back({r, static_cast<uint32_t>(lane), parent_row->second, static_cast<uint32_t>(parent_lane)});
    }
    max_lanes = std::max(max_lanes, lanes.size());
  }
  // At least one lane, even when there are no commits.
  layout.lane_count = static_cast<uint32_t>(std::max<size_t>(max_lanes, 1));
  return layout;
}

}  // namespace selvane
