#pragma once
// Discards of the sample repository, for the screenshot of the undo notice
// and the "Recently Discarded" list. The sample never discards by itself.

#include <cstdint>
#include <vector>

#include "repo/ops/discard_record.h"

namespace selvane::sample {

// Newest first; `now` (seconds since the epoch) places them minutes ago.
std::vector<DiscardRecord> sample_discards(int64_t now);

}  // namespace selvane::sample
