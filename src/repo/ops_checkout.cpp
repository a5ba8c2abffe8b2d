// Checking out a branch, tag or commit: all or nothing. Everything git would
// refuse for is refused before a file or HEAD moves.
#include <vector>

#include "repo/local_ops.h"
#include "repo/repository.h"
#include "repo/text.h"

namespace selvane {
namespace {

// Joins with ", ": {"a", "b"} gives "a, b"; an empty list gives "".
std::string joined(const std::vector<std::string>& paths) {
  std::string out;
  for (const auto& p : paths) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// The working tree (other than this one) whose HEAD is `ref_name`, if any:
// git keeps a branch checked out in one place only.
std::optional<std::string> checked_out_elsewhere(git_repository* repo, const std::string& ref_name) {
  // This repository's git directory, used to skip the working tree the checkout is running in.
  const std::string own = git_repository_path(repo);
  // True only when the other tree's HEAD is a symbolic ref to exactly `ref_name`, e.g.
  // "refs/heads/main"; a detached HEAD has no symbolic target and never matches.
  auto head_of = [&](git_repository* other) -> bool {
    if (own == git_repository_path(other)) return false;
    git_reference* raw = nullptr;
    if (git_reference_lookup(&raw, other, "HEAD") != 0) return false;
    RefPtr head(raw);
    const char* target = git_reference_symbolic_target(head.get());
    return target != nullptr && ref_name == target;
  };
  // The main working tree, seen from a linked one.
  git_repository* main_raw = nullptr;
  // The common directory is the shared git directory, so opening it reaches the main working tree
  // from a linked one; when `repo` is the main tree, the path comparison in head_of rejects it.
  if (git_repository_open(&main_raw, git_repository_commondir(repo)) == 0) {
    RepoPtr main_repo(main_raw);
    // A bare main repository has no working tree that could hold the branch.
    if (!git_repository_is_bare(main_repo.get()) && head_of(main_repo.get()))
      return std::string(git_repository_workdir(main_repo.get()));
  }
  GitStrArray names;
  // If the worktree list cannot be read, the branch is treated as not checked out anywhere else.
  if (git_worktree_list(&names.arr, repo) != 0) return std::nullopt;
  for (size_t i = 0; i < names.arr.count; ++i) {
    git_worktree* wt_raw = nullptr;
    // Worktrees that cannot be looked up or opened are skipped rather than failing the checkout.
    if (git_worktree_lookup(&wt_raw, repo, names.arr.strings[i]) != 0) continue;
    std::unique_ptr<git_worktree, decltype(&git_worktree_free)> wt(wt_raw, git_worktree_free);
    git_repository* other_raw = nullptr;
    if (git_repository_open_from_worktree(&other_raw, wt.get()) != 0) continue;
    RepoPtr other(other_raw);
    if (head_of(other.get())) return std::string(git_worktree_path(wt.get()));
  }
  return std::nullopt;
}

// Files the checkout refused for, split as git words them.
struct Blockers {
  // Read by note_conflict to tell tracked paths from untracked ones; it may be null, and then
  // every path counts as untracked.
  git_index* index = nullptr;
  std::vector<std::string> changed;
  std::vector<std::string> untracked;
};

// Checkout notify callback. Returning 0 lets the checkout go on, so every conflicting path is
// recorded before it finally fails.
int note_conflict(git_checkout_notify_t why, const char* path, const git_diff_file*, const git_diff_file*,
                  const git_diff_file*, void* payload) {
  auto& b = *static_cast<Blockers*>(payload);
  if (why == GIT_CHECKOUT_NOTIFY_CONFLICT && path != nullptr) {
    // A stage-0 index entry marks the path as tracked with local changes; any other path is an
    // untracked file in the way.
    const bool tracked = b.index != nullptr && git_index_get_bypath(b.index, path, 0) != nullptr;
    (tracked ? b.changed : b.untracked).push_back(lossy_utf8(path));
  }
  return 0;
}

// Builds git's refusal wording, with both parts joined by "; " when both kinds occur; returns ""
// when nothing was noted.
std::string refusal_text(const Blockers& b) {
  std::string text;
  if (!b.changed.empty())
    text = "Your local changes to the following files would be overwritten by checkout: " + joined(b.changed);
  if (!b.untracked.empty()) {
    if (!text.empty()) text += "; ";
    text += "The following untracked working tree files would be overwritten by checkout: " + joined(b.untracked);
  }
  return text;
}

}  // namespace

Status checkout_ref(const std::string& root, const std::string& name) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  git_object* object_raw = nullptr;
  git_reference* ref_raw = nullptr;
  if (auto ok = git_check(git_revparse_ext(&object_raw, &ref_raw, r, name.c_str()), "no such branch " + name); !ok)
    return ok;
  ObjectPtr object(object_raw);
  RefPtr ref(ref_raw);

  // Whatever would stop HEAD from moving is checked before the files move.
  const char* full = ref ? git_reference_name(ref.get()) : nullptr;
  // These checks run before git_checkout_tree, so a bad ref name or a branch in use elsewhere
  // leaves both files and HEAD untouched.
  if (ref) {
    if (full == nullptr || !is_valid_utf8(full)) return fail("branch ref name is not valid UTF-8");
    // Only refs under refs/heads are looked for in other working trees.
    if (git_reference_is_branch(ref.get()))
      if (auto where = checked_out_elsewhere(r, full))
        return fail("'" + lossy_utf8(git_reference_shorthand(ref.get())) + "' is already checked out at '" + *where +
                    "'");
  }

  git_index* index_raw = nullptr;
  if (auto ok = git_check(git_repository_index(&index_raw, r)); !ok) return ok;
  IndexPtr index(index_raw);
  // Filled by note_conflict while the checkout below runs, and read only if it fails.
  Blockers blockers{index.get(), {}, {}};
  git_checkout_options opts;
  git_checkout_options_init(&opts, GIT_CHECKOUT_OPTIONS_VERSION);
  opts.checkout_strategy = GIT_CHECKOUT_SAFE;
  // Only conflicts are reported to the callback; other notification kinds are left off.
  opts.notify_flags = GIT_CHECKOUT_NOTIFY_CONFLICT;
  opts.notify_cb = note_conflict;
  opts.notify_payload = &blockers;
  if (int rc = git_checkout_tree(r, object.get(), &opts); rc < 0) {
    OpError err = OpError::from_git(rc).wrap("checkout tree for " + name);
    // When paths were noted, git's error is wrapped in the list of them; otherwise git's own error
    // is returned as it is.
    const std::string why = refusal_text(blockers);
    return std::unexpected(why.empty() ? std::move(err) : std::move(err).wrap(why));
  }

  // `full` was checked above as non-null and valid UTF-8.
  if (ref) return git_check(git_repository_set_head(r, full));
  return git_check(git_repository_set_head_detached(r, git_object_id(object.get())));
}

}  // namespace selvane
