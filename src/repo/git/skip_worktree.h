#pragma once
// The skip-worktree bit as git reads it, where libgit2 1.5 does not.
//
// An index entry marked skip-worktree (outside a sparse checkout's cone, or
// by `git update-index --skip-worktree`) has no file by design: git never
// looks at the working tree for it, while libgit2's status and working-tree
// diff list a missing one as deleted. The other way round, in a sparse
// checkout git takes an entry whose file is there after all as no longer
// skipped: it clears the bit whenever it reads the index (and writes that
// with its next index write), then compares the file as any other, where
// libgit2 would take it as unchanged. Assume-unchanged entries need nothing:
// libgit2 already takes them as unchanged, missing or not.

#include <git2.h>

namespace selvane {

// In a sparse checkout (core.sparseCheckout, unless
// sparse.expectFilesOutsideOfPatterns), clears the bit of every
// skip-worktree entry of `index` whose path is there in the working tree, in
// memory only, as git does on reading it. Nothing is done, and no entry
// looked at, when the index cannot hold the bit (version 2).
void clear_skip_worktree_of_present_files(git_repository* repo, git_index* index);

// Whether the stage-0 entry at `path` is skip-worktree: a deletion libgit2
// lists for it is none to git. A hash lookup, and none on a version 2 index.
bool skips_worktree(git_index* index, const char* path);

}  // namespace selvane
