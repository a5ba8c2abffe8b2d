// Checking out a branch, tag or commit: `git checkout`, so that sparse
// checkouts, filter drivers and the post-checkout hook are git's own, and so
// are its refusals (local changes it would overwrite, a branch checked out in
// another worktree).
#include "repo/git/repository.h"
#include "repo/ops/git_write.h"
#include "repo/ops/local_ops.h"

namespace selvane {

Status checkout_ref(const std::string& root, const std::string& name) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  // git 2.39's checkout takes no --end-of-options: a leading "-" would be
  // read as an option ("-f" would throw local changes away).
  if (name.empty() || name.front() == '-') return fail("invalid reference: " + name);
  // --no-guess: a name that is no branch here is not made into one from a
  // remote's branch of that name; "--": it is never read as a path.
  return git_write(repo->get(), {"checkout", "-q", "--no-guess", name, "--"}, "git checkout");
}

}  // namespace selvane
