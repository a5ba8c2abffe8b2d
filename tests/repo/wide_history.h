#pragma once
// A history shaped like a busy real repository rather than a toy: many
// branches growing side by side (one graph lane each) and many annotated
// tags, some with multi-line messages ending in a signature block.

#include "fixture.h"

namespace selvane::test {

struct WideHistory {
  int lanes = 50;
  int commits_per_lane = 3;
  int tags = 1000;
};

// Builds it with git fast-import in `repo` (which must have no commits);
// HEAD stays on "main", the common root.
void make_wide_history(const TestRepo& repo, const WideHistory& shape);
// The name of tag i (0-based), in the order git lists tags.
std::string wide_history_tag(int i);

}  // namespace selvane::test
