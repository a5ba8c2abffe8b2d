#pragma once
// What an operation on a hunk or a whole file checks before it acts: that the
// diff on disk is still the one the user saw. A file edited after its diff
// was shown has a different "hunk 2", and a discard must not throw away lines
// that were never on screen.

#include <git2.h>

#include <cstdint>
#include <optional>
#include <string>

#include "repo/op_error.h"

namespace selvane {

// The digest of what the user saw: a hunk's (hunk_digest) or the whole
// file's diff (diff_digest), on the staged side or not.
struct ShownDiff {
  bool staged = false;
  std::optional<size_t> hunk;  // absent: the whole file
  uint64_t digest = 0;
};

// Fails with "… changed since it was shown; nothing was done" when the diff
// of `path` on that side, read afresh as the snapshot reads it, no longer has
// that digest.
Status check_still_shown(git_repository* repo, const std::string& path, const ShownDiff& shown);

// "the diff of <path> changed since it was shown; nothing was done".
std::string changed_since_shown(const std::string& path);

}  // namespace selvane
