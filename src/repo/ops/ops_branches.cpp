// Creating and deleting branches (checking out is ops_checkout.cpp).
#include "repo/git/head_commit.h"
#include "repo/git/repository.h"
#include "repo/git/upstream.h"
#include "repo/ops/local_ops.h"
#include "repo/text.h"

namespace selvane {
namespace {

// Peels a tag or commit down to its commit; an object that names no commit, such as a tree, fails
// with libgit2's error. The result owns its own object, apart from `object`.
Result<ObjectPtr> peel_to_commit(git_object* object) {
  git_object* commit = nullptr;
  if (auto ok = git_check(git_object_peel(&commit, object, GIT_OBJECT_COMMIT)); !ok) return std::unexpected(ok.error());
  return ObjectPtr(commit);
}

// With a start point, any revision expression git_revparse_single accepts ("main~2", a tag, an id)
// is resolved, then peeled. Without one, the branch starts at HEAD's commit, and an unborn HEAD
// fails.
Result<ObjectPtr> start_commit(git_repository* repo, const std::optional<std::string>& start_point) {
  if (start_point) {
    git_object* raw = nullptr;
    if (auto ok = git_check(git_revparse_single(&raw, repo, start_point->c_str()), "bad start point " + *start_point);
        !ok)
      return std::unexpected(ok.error());
    // Holds the parsed object until the peel has returned, then frees it.
    ObjectPtr object(raw);
    return peel_to_commit(object.get());
  }
  git_reference* raw = nullptr;
  if (auto ok = git_check(git_repository_head(&raw, repo), "no HEAD to branch from"); !ok)
    return std::unexpected(ok.error());
  RefPtr head(raw);
  git_object* commit = nullptr;
  if (auto ok = git_check(git_reference_peel(&commit, head.get(), GIT_OBJECT_COMMIT)); !ok)
    return std::unexpected(ok.error());
  return ObjectPtr(commit);
}

}  // namespace

Status create_branch(const std::string& root, const std::string& name, const std::optional<std::string>& start_point,
                     AfterCreate after) {
  const bool check_out = after == AfterCreate::CheckOut;
  if (trim(name).empty()) return fail("empty branch name");
  {
    // A branch meant to be checked out is not created while the checkout
    // would be refused for the index lock anyway.
    auto repo = check_out ? open_repository_for_change(root) : open_repository(root);
    if (!repo) return std::unexpected(repo.error());
    auto start = start_commit(repo->get(), start_point);
    if (!start) return std::unexpected(start.error());
    git_reference* raw = nullptr;
    // force=0: an existing branch of that name makes the creation fail instead of being moved. The
    // cast holds because start_commit only returns peeled commits.
    if (auto ok = git_check(git_branch_create(&raw, repo->get(), name.c_str(),
                                              reinterpret_cast<const git_commit*>(start->get()), /*force=*/0),
                            "create branch " + name);
        !ok)
      return ok;
    // Held only so that the new reference is freed when the scope ends.
    RefPtr created(raw);
  }
  // The scope above has already closed this repository, because checkout_ref opens it again and
  // runs git on it.
  if (check_out) return checkout_ref(root, name);
  return {};
}

namespace {

// Counts the commits reachable from the branch tip but not from the hidden side. Example: a branch
// two commits ahead of its upstream gives 2; one fully merged gives 0.
Result<size_t> count_only_on(git_repository* r, git_reference* branch, const std::string& name) {
  const std::string context = "count the commits of " + name;
  git_revwalk* raw = nullptr;
  if (auto ok = git_check(git_revwalk_new(&raw, r), context); !ok) return std::unexpected(ok.error());
  RevwalkPtr walk(raw);
  const git_oid* tip = git_reference_target(branch);
  // A reference with no direct target (a symbolic one) has no tip to walk from.
  if (tip == nullptr) return fail(context);
  if (auto ok = git_check(git_revwalk_push(walk.get(), tip), context); !ok) return std::unexpected(ok.error());
  // git branch -d asks whether the branch is merged into its upstream when
  // that exists, and only otherwise into HEAD: a branch merged into HEAD but
  // not into its upstream is refused. (git warns when the two answers differ.)
  // Not git_branch_upstream: it looks the remote up, which leaks (upstream.h).
  git_config* config_raw = nullptr;
  ConfigPtr config(git_repository_config_snapshot(&config_raw, r) == 0 ? config_raw : nullptr);
  git_object* upstream_commit = nullptr;
  // An upstream that is configured but missing, or that cannot be peeled, falls back to HEAD, as a
  // branch without one does.
  if (RefPtr upstream = upstream_of_branch(r, config.get(), branch);
      upstream && git_reference_peel(&upstream_commit, upstream.get(), GIT_OBJECT_COMMIT) == 0) {
    ObjectPtr held(upstream_commit);
    if (auto ok = git_check(git_revwalk_hide(walk.get(), git_object_id(held.get())), context); !ok)
      return std::unexpected(ok.error());
  } else {
    git_revwalk_hide_head(walk.get());  // fails harmlessly on an unborn HEAD: nothing is merged there
  }
  size_t count = 0;
  git_oid id;
  while (git_revwalk_next(&id, walk.get()) == 0) ++count;
  return count;
}

}  // namespace

// Only local branches are looked up, so a remote-tracking name fails here.
Result<size_t> commits_only_on(const std::string& root, const std::string& name) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  git_reference* raw = nullptr;
  if (auto ok = git_check(git_branch_lookup(&raw, repo->get(), name.c_str(), GIT_BRANCH_LOCAL),
                          "no such local branch " + name);
      !ok)
    return std::unexpected(ok.error());
  RefPtr branch(raw);
  return count_only_on(repo->get(), branch.get(), name);
}

Status delete_branch(const std::string& root, const std::string& name, BranchDeletion mode) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  git_reference* head_raw = nullptr;
  // Without a HEAD (an unborn or broken one) there is no checked-out branch to protect, so the
  // check is skipped.
  if (git_repository_head(&head_raw, r) == 0) {
    RefPtr head(head_raw);
    const char* shorthand = git_reference_shorthand(head.get());
    if (shorthand != nullptr && name == shorthand) return fail("cannot delete the checked-out branch " + name);
  }
  git_reference* raw = nullptr;
  if (auto ok = git_check(git_branch_lookup(&raw, r, name.c_str(), GIT_BRANCH_LOCAL), "no such local branch " + name);
      !ok)
    return ok;
  RefPtr branch(raw);
  // Force skips the count entirely, so even a branch whose commits cannot be walked is deleted.
  if (mode == BranchDeletion::OnlyMerged) {
    auto lost = count_only_on(r, branch.get(), name);
    if (!lost) return std::unexpected(lost.error());
    // Example: 1 lost commit reads "1 commit would be lost"; 3 read "3 commits would be lost".
    if (*lost > 0)
      return fail("the branch '" + name + "' is not fully merged: " + std::to_string(*lost) + " commit" +
                  (*lost == 1 ? "" : "s") + " would be lost");
  }
  return git_check(git_branch_delete(branch.get()), "delete branch " + name);
}

}  // namespace selvane
