// Commit, and saving and applying stashes.
#include "repo/git/racy_index.h"
#include "repo/git/repository.h"
#include "repo/ops/conflicted_paths.h"
#include "repo/ops/git_commit.h"
#include "repo/ops/local_ops.h"
#include "repo/text.h"

namespace selvane {
namespace {

Result<SignaturePtr> default_signature(git_repository* repo, const std::string& context) {
  git_signature* raw = nullptr;
  if (auto ok = git_check(git_signature_default(&raw, repo), context); !ok) return std::unexpected(ok.error());
  return SignaturePtr(raw);
}

}  // namespace

Result<std::string> commit(const std::string& root, const std::string& message, const CommitRun& run) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  return commit_with_git(repo->get(), message, {}, run);
}

Result<std::string> save_stash(const std::string& root, const std::string& message) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  auto sig = default_signature(repo->get(), "no identity — set user.name and user.email");
  if (!sig) return std::unexpected(sig.error());
  const std::string text = trim(message).empty() ? std::string("WIP") : message;
  git_oid id;
  if (auto ok =
          git_check(git_stash_save(&id, repo->get(), sig->get(), text.c_str(), GIT_STASH_DEFAULT), "git stash push");
      !ok)
    return std::unexpected(ok.error());
  return oid_short(&id);
}

Status apply_stash(const std::string& root, size_t index) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  git_stash_apply_options opts;
  git_stash_apply_options_init(&opts, GIT_STASH_APPLY_OPTIONS_VERSION);
  const std::string name = "stash@{" + std::to_string(index) + "}";
  if (auto ok = git_check(git_stash_apply(repo->get(), index, &opts), "git stash apply " + name); !ok) return ok;
  if (auto ok = keep_racy_changes_visible(repo->get()); !ok) return ok;
  // libgit2 writes the conflicts into the index and files and still returns
  // success; git reports them as a failed apply, and so must we.
  git_index* raw = nullptr;
  if (auto ok = git_check(git_repository_index(&raw, repo->get())); !ok) return ok;
  IndexPtr after(raw);
  if (git_index_has_conflicts(after.get()))
    return fail(name + " applied with conflicts in " + conflicted_paths(after.get()) + "; the stash is kept");
  return {};
}

}  // namespace selvane
