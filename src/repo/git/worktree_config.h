#pragma once
// A setting as git reads it for this working tree. With
// extensions.worktreeConfig set, git also reads the git directory's
// config.worktree, above the repository's own file; libgit2 1.5 never opens
// it, and that is where `git sparse-checkout` keeps core.sparseCheckout,
// core.sparseCheckoutCone and index.sparse.

#include <git2.h>

#include <optional>

namespace selvane {

// The boolean `key`, from config.worktree when that is read and sets it,
// else from libgit2's configuration (read afresh); nothing when neither
// sets it or the value is not a boolean.
std::optional<bool> worktree_config_bool(git_repository* repo, const char* key);

}  // namespace selvane
