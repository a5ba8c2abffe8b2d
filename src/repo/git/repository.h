#pragma once
// Opening a repository: discovered upwards from a path, across file systems,
// without a ceiling, with the working tree git itself would use.

#include <optional>
#include <string>

#include "repo/git/git_handles.h"
#include "repo/op_error.h"

namespace selvane {

// Fails with "no git repository at or above " + root.
Result<RepoPtr> open_repository(const std::string& root);

// For an operation that writes the index or the working tree: opens as above
// and refuses, before anything is touched, while another git process holds
// the index lock (libgit2 only notices the lock when it writes the index,
// which for a checkout is after the files were already replaced), and when
// the index is in a form libgit2 cannot read (unreadable_index.h).
Result<RepoPtr> open_repository_for_change(const std::string& root);

// Whether something is at `path` in the working tree (none when bare). Not
// followed: a symbolic link whose target is gone is still a file git tracks,
// and a path under a linked folder is not in the working tree at all.
bool exists_in_workdir(git_repository* repo, const std::string& path);

// For an operation that reads or writes one path's working-tree content
// piecewise (stage a file, a hunk, lines): refuses a path under a folder that
// is a symbolic link with git's own words ("pathspec 'dir/f' is beyond a
// symbolic link"). Taken whole, the path would reach through the link into
// whatever it points at.
Status refuse_beyond_link(git_repository* repo, const std::string& path);

// For an operation on one path's working-tree content: refuses while the path
// is in conflict, as git does ("path 'f' is unmerged"). libgit2 would check
// out its own conflict markers over whatever the user has resolved so far.
Status refuse_if_unmerged(git_repository* repo, const std::string& path);

// The top of the working tree of the repository at or above `path`, as raw
// bytes with a trailing '/'; nothing for a bare repository or none at all.
std::optional<std::string> working_tree_root(const std::string& path);

// core.ignorecase: paths that differ only in case name the same file. Taken
// as so when the configuration cannot be read, the careful reading for a
// caller that then falls back to libgit2's own handling.
bool ignores_case(git_repository* repo);

// "libgit2 1.5.1": the library in use, for --version.
std::string git_library_version();

// Wraps a failed libgit2 call: `code` below 0 becomes an error with context.
inline Status git_check(int code, std::string context = {}) {
  if (code >= 0) return {};
  OpError err = OpError::from_git(code);
  if (context.empty()) return std::unexpected(std::move(err));
  return std::unexpected(std::move(err).wrap(std::move(context)));
}

}  // namespace selvane
