// Commit, and saving and applying stashes.
#include "repo/head_commit.h"
#include "repo/local_ops.h"
#include "repo/repository.h"
#include "repo/text.h"

namespace selvane {
namespace {

// `context` is the message given when no identity is configured, so each caller can name what
// needs setting.
Result<SignaturePtr> default_signature(git_repository* repo, const std::string& context) {
  git_signature* raw = nullptr;
  if (auto ok = git_check(git_signature_default(&raw, repo), context); !ok) return std::unexpected(ok.error());
  return SignaturePtr(raw);
}

}  // namespace

// Writes the index out as a tree, commits it on HEAD and returns the new commit's short id.
Result<std::string> commit(const std::string& root, const std::string& message) {
  if (trim(message).empty()) return fail("empty commit message");
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  auto sig = default_signature(r, "no committer identity — set user.name and user.email");
  if (!sig) return std::unexpected(sig.error());

  git_index* index_raw = nullptr;
  if (auto ok = git_check(git_repository_index(&index_raw, r)); !ok) return std::unexpected(ok.error());
  IndexPtr index(index_raw);
  git_oid tree_id;
  if (auto ok = git_check(git_index_write_tree(&tree_id, index.get()), "write index tree"); !ok)
    return std::unexpected(ok.error());
  git_tree* tree_raw = nullptr;
  if (auto ok = git_check(git_tree_lookup(&tree_raw, r, &tree_id)); !ok) return std::unexpected(ok.error());
  TreePtr tree(tree_raw);

  // head_commit gives null on an unborn branch; the count below is then 0, making a root commit,
  // and the null entry in `parents` is never read.
  ObjectPtr parent = head_commit(r);
  const git_commit* parents[1] = {reinterpret_cast<const git_commit*>(parent.get())};
  git_oid id;
  // Passing "HEAD" as the ref to update moves the current branch, or a detached HEAD, to the new
  // commit; author and committer are the same signature.
  if (auto ok = git_check(git_commit_create(&id, r, "HEAD", sig->get(), sig->get(), nullptr, message.c_str(),
                                            tree.get(), parent ? 1 : 0, parents),
                          "create commit");
      !ok)
    return std::unexpected(ok.error());
  return oid_short(&id);
}

Result<std::string> save_stash(const std::string& root, const std::string& message) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  auto sig = default_signature(repo->get(), "no identity — set user.name and user.email");
  if (!sig) return std::unexpected(sig.error());
  // A blank or all-whitespace message becomes "WIP".
  const std::string text = trim(message).empty() ? std::string("WIP") : message;
  git_oid id;
  // GIT_STASH_DEFAULT saves staged and unstaged changes to tracked files; untracked files are not
  // included.
  if (auto ok = git_check(git_stash_save(&id, repo->get(), sig->get(), text.c_str(), GIT_STASH_DEFAULT), "git stash push");
      !ok)
    return std::unexpected(ok.error());
  return oid_short(&id);
}

// `index` counts from the newest stash: 0 is stash@{0}. Applying leaves the stash in the list.
Status apply_stash(const std::string& root, size_t index) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  git_stash_apply_options opts;
  git_stash_apply_options_init(&opts, GIT_STASH_APPLY_OPTIONS_VERSION);
  return git_check(git_stash_apply(repo->get(), index, &opts),
                   "git stash apply stash@{" + std::to_string(index) + "}");
}

}  // namespace selvane
