#pragma once
// Turns a libgit2 diff into parsed FileDiff values in a snapshot under
// construction, with the line counts written into the matching FileChange.

#include <git2.h>

#include "repo/git_handles.h"
#include "repo/snapshot.h"

namespace selvane {

// The two diffs a snapshot shows: working tree against the index (untracked
// files included) and the index against HEAD's tree (or no tree when unborn).
// A null result means the diff could not be built.
DiffPtr diff_unstaged(git_repository* repo, git_index* index);
DiffPtr diff_staged(git_repository* repo, git_index* index);

void collect_file_diffs(git_diff* diff, RepoSnapshot& snapshot, bool staged);

// HEAD peeled to its tree, or null when there is none (unborn, broken HEAD).
TreePtr head_tree(git_repository* repo);

}  // namespace selvane
