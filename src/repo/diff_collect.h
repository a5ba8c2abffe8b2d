#pragma once
// Turns a libgit2 diff into parsed FileDiff values in a snapshot under
// construction, with the line counts written into the matching FileChange.

#include <git2.h>

#include <optional>
#include <span>
#include <string>

#include "repo/git_handles.h"
#include "repo/snapshot.h"

namespace selvane {

// The two diffs a snapshot shows: working tree against the index (untracked
// files included) and the index against HEAD's tree (or no tree when unborn),
// the latter with staged renames paired as the status list pairs them.
// A null result means the diff could not be built.
// `only`, when not empty, limits either diff to those paths (taken literally).
DiffPtr diff_unstaged(git_repository* repo, git_index* index, std::span<const std::string> only = {});
DiffPtr diff_staged(git_repository* repo, git_index* index, std::span<const std::string> only = {});

// Both steps at once: parse every file's patch, then store it and its counts.
void collect_file_diffs(git_diff* diff, RepoSnapshot& snapshot, bool staged);

// The two steps apart, so that parsing can run before the change lists exist.
struct ParsedFileDiff {
  FileDiff diff;
  uint32_t added = 0;
  uint32_t removed = 0;
};
std::vector<ParsedFileDiff> parse_file_diffs(git_diff* diff);
// Writes the counts into the first matching FileChange (staged list, or the
// unstaged then untracked lists) and stores each diff under (path, staged).
void store_file_diffs(std::vector<ParsedFileDiff> parsed, RepoSnapshot& snapshot, bool staged);

// The path a staged rename came from, when `path` is the new side of one
// (paired as in diff_staged).
std::optional<std::string> staged_rename_source(git_repository* repo, git_index* index, const std::string& path);

// HEAD peeled to its tree, or null when there is none (unborn, broken HEAD).
TreePtr head_tree(git_repository* repo);

}  // namespace selvane
