// Commit, and saving and applying stashes.
#include <unistd.h>

#include <vector>

#include "repo/ops/commit_tree.h"
#include "repo/git/head_commit.h"
#include "repo/ops/local_ops.h"
#include "repo/git/racy_index.h"
#include "repo/git/repository.h"
#include "repo/text.h"

namespace selvane {
namespace {

Result<SignaturePtr> default_signature(git_repository* repo, const std::string& context) {
  git_signature* raw = nullptr;
  if (auto ok = git_check(git_signature_default(&raw, repo), context); !ok) return std::unexpected(ok.error());
  return SignaturePtr(raw);
}

// HEAD's commit first, then every commit MERGE_HEAD names, as `git commit`
// records a merge; no MERGE_HEAD, just HEAD (none at all on an unborn branch).
Result<std::vector<CommitPtr>> commit_parents(git_repository* repo) {
  std::vector<CommitPtr> parents;
  if (ObjectPtr head = head_commit(repo)) parents.emplace_back(reinterpret_cast<git_commit*>(head.release()));
  if (git_repository_state(repo) != GIT_REPOSITORY_STATE_MERGE) return parents;
  std::vector<git_oid> ids;
  auto each = [](const git_oid* id, void* payload) -> int {
    static_cast<std::vector<git_oid>*>(payload)->push_back(*id);
    return 0;
  };
  if (auto ok = git_check(git_repository_mergehead_foreach(repo, each, &ids), "read MERGE_HEAD"); !ok)
    return std::unexpected(ok.error());
  for (const git_oid& id : ids) {
    git_commit* raw = nullptr;
    if (auto ok = git_check(git_commit_lookup(&raw, repo, &id), "merge parent " + oid_short(&id)); !ok)
      return std::unexpected(ok.error());
    parents.emplace_back(raw);
  }
  return parents;
}

// After a cherry-pick stopped for conflicts, `git commit` keeps the picked
// commit's author; every other commit is the committer's own.
Result<SignaturePtr> commit_author(git_repository* repo, const git_signature* committer) {
  git_signature* raw = nullptr;
  git_oid picked;
  if (git_reference_name_to_id(&picked, repo, "CHERRY_PICK_HEAD") == 0) {
    git_commit* commit_raw = nullptr;
    if (auto ok = git_check(git_commit_lookup(&commit_raw, repo, &picked), "read CHERRY_PICK_HEAD"); !ok)
      return std::unexpected(ok.error());
    CommitPtr commit(commit_raw);
    if (auto ok = git_check(git_signature_dup(&raw, git_commit_author(commit.get()))); !ok)
      return std::unexpected(ok.error());
    return SignaturePtr(raw);
  }
  if (auto ok = git_check(git_signature_dup(&raw, committer)); !ok) return std::unexpected(ok.error());
  return SignaturePtr(raw);
}

// What `git commit` removes once the commit exists: the merge, cherry-pick and
// revert notes. A rebase or a sequence of picks keeps its own directory, which
// git_repository_state_cleanup would delete too, so the files go one by one.
void end_commit_state(git_repository* repo) {
  const std::string dir = git_repository_path(repo);
  for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "MERGE_RR", "AUTO_MERGE", "SQUASH_MSG",
                           "CHERRY_PICK_HEAD", "REVERT_HEAD"})
    ::unlink((dir + name).c_str());
}

}  // namespace

Result<std::string> commit(const std::string& root, const std::string& message) {
  if (trim(message).empty()) return fail("empty commit message");
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  auto sig = default_signature(r, "no committer identity — set user.name and user.email");
  if (!sig) return std::unexpected(sig.error());

  auto tree = index_tree_for_commit(r);
  if (!tree) return std::unexpected(tree.error());

  auto parents = commit_parents(r);
  if (!parents) return std::unexpected(parents.error());
  auto author = commit_author(r, sig->get());
  if (!author) return std::unexpected(author.error());
  std::vector<const git_commit*> parent_list;
  for (const CommitPtr& p : *parents) parent_list.push_back(p.get());
  git_oid id;
  if (auto ok = git_check(git_commit_create(&id, r, "HEAD", author->get(), sig->get(), nullptr, message.c_str(),
                                            tree->get(), parent_list.size(), parent_list.data()),
                          "create commit");
      !ok)
    return std::unexpected(ok.error());
  end_commit_state(r);
  return oid_short(&id);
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
