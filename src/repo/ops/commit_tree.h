#pragma once
// Internal to repo/ops: code outside it uses local_ops.h.
// The index as the tree of a new commit, and the paths that keep it from
// being one.

#include <git2.h>

#include <string>

#include "repo/git/git_handles.h"
#include "repo/op_error.h"

namespace selvane {

// Paths of the index's conflict entries, in index order, joined by ", ".
std::string conflicted_paths(git_index* index);

// Writes the index as a tree and returns it; refused, as git refuses, while
// the index holds conflicts.
Result<TreePtr> index_tree_for_commit(git_repository* repo);

}  // namespace selvane
