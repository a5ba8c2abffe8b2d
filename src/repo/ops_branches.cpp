// Creating, checking out and deleting branches.
#include "repo/checkout_conflicts.h"
#include "repo/head_commit.h"
#include "repo/local_ops.h"
#include "repo/repository.h"
#include "repo/text.h"

namespace selvane {
namespace {

// Peels a tag or other object down to the commit it points at; the peeled commit is a separate
// object that the returned ObjectPtr owns and frees.
Result<ObjectPtr> peel_to_commit(git_object* object) {
  git_object* commit = nullptr;
  if (auto ok = git_check(git_object_peel(&commit, object, GIT_OBJECT_COMMIT)); !ok) return std::unexpected(ok.error());
  return ObjectPtr(commit);
}

// Picks the commit a new branch starts from: the revision expression in `start_point` when one is
// given, otherwise whatever HEAD peels to. With no start point and an unborn HEAD,
// git_repository_head fails and the error reads "no HEAD to branch from".
Result<ObjectPtr> start_commit(git_repository* repo, const std::optional<std::string>& start_point) {
  if (start_point) {
    git_object* raw = nullptr;
    if (auto ok = git_check(git_revparse_single(&raw, repo, start_point->c_str()), "bad start point " + *start_point);
        !ok)
      return std::unexpected(ok.error());
    // Holds the parsed object only until it is peeled; the commit returned by peel_to_commit does
    // not depend on it.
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
                     bool check_out) {
  if (trim(name).empty()) return fail("empty branch name");
  {
    // The repository, start commit and new ref live in this block, so they are all released before
    // checkout_ref opens the repository a second time.
    auto repo = open_repository(root);
    if (!repo) return std::unexpected(repo.error());
    auto start = start_commit(repo->get(), start_point);
    if (!start) return std::unexpected(start.error());
    git_reference* raw = nullptr;
    // With force=0, an existing branch of the same name makes this fail instead of moving that
    // branch to the start commit.
    if (auto ok = git_check(git_branch_create(&raw, repo->get(), name.c_str(),
                                              reinterpret_cast<const git_commit*>(start->get()), /*force=*/0),
                            "create branch " + name);
        !ok)
      return ok;
    RefPtr created(raw);
  }
  // Runs only after the branch exists, so a failed checkout still leaves the new branch in place.
  if (check_out) return checkout_ref(root, name);
  return {};
}

Status checkout_ref(const std::string& root, const std::string& name) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  git_object* object_raw = nullptr;
  git_reference* ref_raw = nullptr;
  // git_revparse_ext sets ref_raw only when `name` resolves through a reference; for a bare commit
  // id it stays null, and HEAD is detached below.
  if (auto ok = git_check(git_revparse_ext(&object_raw, &ref_raw, r, name.c_str()), "no such branch " + name); !ok)
    return ok;
  ObjectPtr object(object_raw);
  RefPtr ref(ref_raw);

  git_checkout_options opts;
  git_checkout_options_init(&opts, GIT_CHECKOUT_OPTIONS_VERSION);
  // GIT_CHECKOUT_SAFE makes the checkout fail rather than overwrite files with local changes.
  opts.checkout_strategy = GIT_CHECKOUT_SAFE;
  CheckoutConflicts conflicts;
  // Attached to the options before the checkout runs, so that on failure its error() can be asked
  // for with the return code.
  conflicts.attach(opts);
  if (int rc = git_checkout_tree(r, object.get(), &opts); rc < 0)
    return std::unexpected(conflicts.error(rc, "switch branches").wrap("checkout tree for " + name));

  // HEAD moves only after git_checkout_tree succeeded, so a refused checkout leaves HEAD where it
  // was.
  if (ref) {
    const char* full = git_reference_name(ref.get());
    if (full == nullptr || !is_valid_utf8(full)) return fail("branch ref name is not valid UTF-8");
    return git_check(git_repository_set_head(r, full));
  }
  // No reference behind the name: HEAD is detached at the object's id.
  return git_check(git_repository_set_head_detached(r, git_object_id(object.get())));
}

Status delete_branch(const std::string& root, const std::string& name) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  git_reference* head_raw = nullptr;
  // An error reading HEAD, such as on an unborn branch, skips this guard instead of failing the
  // delete.
  if (git_repository_head(&head_raw, r) == 0) {
    RefPtr head(head_raw);
    const char* shorthand = git_reference_shorthand(head.get());
    // Compares the short form, e.g. "main" for refs/heads/main, against the name as the caller
    // passed it.
    if (shorthand != nullptr && name == shorthand) return fail("cannot delete the checked-out branch " + name);
  }
  git_reference* raw = nullptr;
  // GIT_BRANCH_LOCAL restricts the lookup to refs/heads, so a remote-tracking branch with the same
  // name is not found and not deleted.
  if (auto ok = git_check(git_branch_lookup(&raw, r, name.c_str(), GIT_BRANCH_LOCAL), "no such local branch " + name);
      !ok)
    return ok;
  RefPtr branch(raw);
  return git_check(git_branch_delete(branch.get()), "delete branch " + name);
}

}  // namespace selvane
