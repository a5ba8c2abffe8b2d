#pragma once
// Digests of what a diff showed, so that an operation can check, before it
// acts, that the hunk or file in front of the user is still the one it would
// change. Line numbers are left out of a hunk's digest: staging an earlier
// hunk moves them without changing what the later hunk does.

#include <cstdint>

#include "repo/diff_model.h"

namespace selvane {

// The kind and text of every line of hunk `hunk` after its header; 0 when the
// diff has no such hunk.
uint64_t hunk_digest(const FileDiff& diff, size_t hunk);
// Every line of the diff, headers included, and the paths and flags.
uint64_t diff_digest(const FileDiff& diff);

}  // namespace selvane
