// Checking out a branch, tag or commit: `git checkout` and `git switch`, so
// that sparse checkouts, filter drivers and the post-checkout hook are git's
// own, and so are its refusals (local changes it would overwrite, a branch
// checked out in another worktree, a name on two remotes).
#include "repo/git/remote_config.h"
#include "repo/git/repository.h"
#include "repo/git/upstream.h"
#include "repo/ops/git_write.h"
#include "repo/ops/local_ops.h"

namespace selvane {
namespace {

// git 2.39's checkout takes no --end-of-options: a leading "-" would be read
// as an option ("-f" would throw local changes away).
bool reads_as_option(const std::string& name) { return name.empty() || name.front() == '-'; }

// The full name of a remote-tracking branch shown as `shown` ("origin/maint"),
// followed when it is symbolic (origin/HEAD names the branch it points to).
Result<std::string> tracking_ref(git_repository* repo, const std::string& shown) {
  git_reference* raw = nullptr;
  if (auto ok = git_check(git_reference_lookup(&raw, repo, ("refs/remotes/" + shown).c_str()),
                          "no remote-tracking branch " + shown);
      !ok)
    return std::unexpected(ok.error());
  RefPtr ref(raw);
  if (git_reference_type(ref.get()) == GIT_REFERENCE_SYMBOLIC)
    return std::string(git_reference_symbolic_target(ref.get()));
  return std::string(git_reference_name(ref.get()));
}

}  // namespace

Status checkout_ref(const std::string& root, const std::string& name, const RunWatch& watch) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  if (reads_as_option(name)) return fail("invalid reference: " + name);
  // --no-guess: a name that is no branch here is not made into one from a
  // remote's branch of that name; "--": it is never read as a path.
  return git_write(repo->get(), {"checkout", "-q", "--no-guess", name, "--"}, "git checkout", {}, watch);
}

Result<std::string> local_name_for(const std::string& root, const std::string& remote_branch) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  auto ref = tracking_ref(repo->get(), remote_branch);
  if (!ref) return std::unexpected(ref.error());
  git_config* raw = nullptr;
  if (auto ok = git_check(git_repository_config_snapshot(&raw, repo->get()), "read the configuration"); !ok)
    return std::unexpected(ok.error());
  ConfigPtr config(raw);
  std::vector<std::string> remotes;
  for (auto& remote : configured_remotes(repo->get())) remotes.push_back(std::move(remote.name));
  auto name = remote_branch_of(config.get(), remotes, *ref);
  if (!name)
    return fail(remote_branch +
                " is copied from no remote's branch by its fetch settings: "
                "it can only be checked out detached");
  return *name;
}

Status switch_to_remote_branch(const std::string& root, const std::string& remote_branch, const RunWatch& watch) {
  auto name = local_name_for(root, remote_branch);
  if (!name) return std::unexpected(name.error());
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  if (reads_as_option(*name)) return fail("invalid reference: " + *name);
  // Plain `git switch <name>`: the local branch of that name when there is
  // one (whatever it tracks), else a new one tracking the single remote
  // branch of that name; git itself refuses a name on two remotes unless
  // checkout.defaultRemote picks one.
  return git_write(repo->get(), {"switch", "-q", *name}, "git switch " + *name, {}, watch);
}

}  // namespace selvane
