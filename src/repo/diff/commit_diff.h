#pragma once
// What a commit of the history changed: its files against its first parent
// (a root commit against the empty tree), renames found as `git show` finds
// them, and one file's diff, read when the user asks for it.

#include <cstddef>
#include <string>
#include <vector>

#include "repo/op_error.h"
#include "repo/snapshot.h"

namespace selvane {

// A commit touching more files lists this many; the rest are only counted.
inline constexpr size_t kListedCommitFiles = 1000;

struct CommitChanges {
  std::vector<FileChange> files;  // in git's order, with line counts
  size_t more = 0;                // changed files past kListedCommitFiles
  bool operator==(const CommitChanges&) const = default;
};

Result<CommitChanges> commit_changes(const std::string& root, const std::string& id);
// The diff of `file` (as commit_changes listed it: its path and, for a
// rename, the path before) in the commit `id`.
Result<FileDiff> commit_file_diff(const std::string& root, const std::string& id, const FileChange& file);

}  // namespace selvane
