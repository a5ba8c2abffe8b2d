#pragma once
// Opening a repository: discovered upwards from a path, across file systems,
// without a ceiling.

#include <optional>
#include <string>

#include "repo/git_handles.h"
#include "repo/op_error.h"

namespace selvane {

// Fails with "no git repository at or above " + root.
Result<RepoPtr> open_repository(const std::string& root);

// The top of the working tree of the repository at or above `path`, as raw
// bytes with a trailing '/'; nothing for a bare repository or none at all.
std::optional<std::string> working_tree_root(const std::string& path);

// Wraps a failed libgit2 call: `code` below 0 becomes an error with context.
inline Status git_check(int code, std::string context = {}) {
  if (code >= 0) return {};
  OpError err = OpError::from_git(code);
  if (context.empty()) return std::unexpected(std::move(err));
  return std::unexpected(std::move(err).wrap(std::move(context)));
}

}  // namespace selvane
