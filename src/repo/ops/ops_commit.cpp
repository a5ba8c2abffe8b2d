// Commit, and saving and applying stashes: all three through the git program.
#include <optional>

#include "repo/git/repository.h"
#include "repo/ops/git_commit.h"
#include "repo/ops/git_write.h"
#include "repo/ops/local_ops.h"
#include "repo/text.h"

namespace selvane {
namespace {

std::optional<git_oid> stash_tip(git_repository* repo) {
  git_oid id;
  if (git_reference_name_to_id(&id, repo, "refs/stash") != 0) return std::nullopt;
  return id;
}

}  // namespace

Result<std::string> commit(const std::string& root, const std::string& message, const CommitRun& run) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  return commit_with_git(repo->get(), message, {}, run);
}

Result<std::string> save_stash(const std::string& root, const std::string& message, StashUntracked untracked,
                               const RunWatch& watch) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  const std::optional<git_oid> before = stash_tip(r);
  // No message: git's own ("WIP on main: 1a2b3c4 subject").
  std::vector<std::string> args{"stash", "push"};
  if (untracked == StashUntracked::Include) args.push_back("--include-untracked");
  if (!trim(message).empty()) args.insert(args.end(), {"-m", message});
  auto ran = run_git_write(r, std::move(args), "git stash push", {}, watch);
  if (!ran) return std::unexpected(ran.error());
  // With nothing to save git says so and succeeds; no stash was made.
  const std::optional<git_oid> after = stash_tip(r);
  if (!after || (before && git_oid_equal(&*before, &*after)))
    return std::unexpected(git_refusal(*ran, "git stash push"));
  return oid_short(&*after);
}

Status apply_stash(const std::string& root, size_t index) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  // Conflicts are a failure, as git reports them; the stash is kept.
  return git_write(repo->get(), {"stash", "apply", "-q", "stash@{" + std::to_string(index) + "}"}, "git stash apply");
}

}  // namespace selvane
