/*
 * Builds the sample's three discard records with times counted back from `now`: 20 seconds, 7
 * minutes and 3 hours earlier.
 */
#include "sample/sample_discards.h"

namespace selvane::sample {

std::vector<DiscardRecord> sample_discards(int64_t now) {
  // Each record is written positionally in DiscardRecord's field order, so reordering those fields
  // changes what these values mean.
  return {
      {"5d1c0e2b7a3f4c6d8e9f0a1b2c3d4e5f6a7b8c9d",
       "Discard hunk 2 of src/render/frame.rs",
       {"src/render/frame.rs"},
       now - 20,
       false,
       true,
       {}},
      {"8a4e2f1c9b7d6e5a3c2b1f0e9d8c7b6a5f4e3d2c",
       "Discard untracked file notes/profiling.txt",
       {"notes/profiling.txt"},
       now - 7 * 60,
       false,
       true,
       {}},
      {"c3b2a1f0e9d8c7b6a5f4e3d2c1b0a9f8e7d6c5b4",
       "Discard changes to src/gpu/queue.rs",
       {"src/gpu/queue.rs"},
       now - 3 * 3600,
       true,
       true,
       {}},
  };
}

}  // namespace selvane::sample
