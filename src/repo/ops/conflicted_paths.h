#pragma once
// Internal to repo/ops: code outside it uses local_ops.h.
// The paths an index holds in conflict, for the words of a refusal.

#include <git2.h>

#include <string>

namespace selvane {

// Paths of the index's conflict entries, in index order, joined by ", ".
std::string conflicted_paths(git_index* index);

}  // namespace selvane
