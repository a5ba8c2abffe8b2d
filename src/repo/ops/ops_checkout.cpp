// Checking out a branch, tag or commit: all or nothing. Everything git would
// refuse for is refused before a file or HEAD moves.
#include <unordered_map>
#include <vector>

#include "repo/diff/diff_collect.h"
#include "repo/ops/local_ops.h"
#include "repo/git/racy_index.h"
#include "repo/git/repository.h"
#include "repo/text.h"

namespace selvane {
namespace {

std::string joined(const std::vector<std::string>& paths) {
  std::string out;
  for (const auto& p : paths) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// The working tree (other than this one) whose HEAD is `ref_name`, if any:
// git keeps a branch checked out in one place only.
std::optional<std::string> checked_out_elsewhere(git_repository* repo, const std::string& ref_name) {
  const std::string own = git_repository_path(repo);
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
  if (git_repository_open(&main_raw, git_repository_commondir(repo)) == 0) {
    RepoPtr main_repo(main_raw);
    if (!git_repository_is_bare(main_repo.get()) && head_of(main_repo.get()))
      return std::string(git_repository_workdir(main_repo.get()));
  }
  GitStrArray names;
  if (git_worktree_list(&names.arr, repo) != 0) return std::nullopt;
  for (size_t i = 0; i < names.arr.count; ++i) {
    git_worktree* wt_raw = nullptr;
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
  git_index* index = nullptr;
  std::vector<std::string> changed;
  std::vector<std::string> untracked;
  std::vector<std::string> removed;  // untracked files where HEAD has a file the target drops
};

int note_conflict(git_checkout_notify_t why, const char* path, const git_diff_file*, const git_diff_file*,
                  const git_diff_file*, void* payload) {
  auto& b = *static_cast<Blockers*>(payload);
  if (why == GIT_CHECKOUT_NOTIFY_CONFLICT && path != nullptr) {
    const bool tracked = b.index != nullptr && git_index_get_bypath(b.index, path, 0) != nullptr;
    (tracked ? b.changed : b.untracked).push_back(lossy_utf8(path));
  }
  return 0;
}

// What the checkout would do to the paths that differ between HEAD and the
// target, judged by git's rules from the status list. libgit2 decides
// "unchanged" from the index's size and modification time alone, so a file
// replaced by another of the same size within the same second would be
// overwritten; the status list also compares inode and change time. And where
// the index already holds the target's version, git carries a working-tree
// edit over while libgit2 calls it a conflict.
struct CheckoutPlan {
  std::vector<std::string> blocked;  // local changes git refuses to overwrite
  std::vector<std::string> removed;  // untracked files in the way of a deletion
  std::vector<std::string> carried;  // staged as the target has them: left alone
  std::vector<std::string> missing;  // gone from the working tree, nothing staged
  std::vector<std::string> written;  // everything else that differs
};

// The index entry (HEAD to index side) is what the target has: the same
// content, or absent from both.
bool staged_as_target(const git_diff_delta* staged, const git_diff_delta* target) {
  const bool index_has = staged->status != GIT_DELTA_DELETED;
  const bool target_has = target->status != GIT_DELTA_DELETED;
  if (index_has != target_has) return false;
  return !index_has ||
         (git_oid_equal(&staged->new_file.id, &target->new_file.id) && staged->new_file.mode == target->new_file.mode);
}

// Fails when the target has no tree or the comparison cannot be made: moving
// HEAD without knowing what to write would leave the files behind.
Result<CheckoutPlan> plan_checkout(git_repository* repo, git_object* target, const std::string& context) {
  CheckoutPlan plan;
  git_object* tree_raw = nullptr;
  if (auto ok = git_check(git_object_peel(&tree_raw, target, GIT_OBJECT_TREE), context); !ok)
    return std::unexpected(ok.error());
  ObjectPtr target_tree(tree_raw);
  TreePtr head = head_tree(repo);
  git_diff* diff_raw = nullptr;
  if (auto ok = git_check(
          git_diff_tree_to_tree(&diff_raw, repo, head.get(), reinterpret_cast<git_tree*>(target_tree.get()), nullptr),
          context);
      !ok)
    return std::unexpected(ok.error());
  DiffPtr between(diff_raw);
  if (git_diff_num_deltas(between.get()) == 0) return plan;

  git_status_options opts;
  git_status_options_init(&opts, GIT_STATUS_OPTIONS_VERSION);
  opts.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  opts.flags = 0;  // tracked files only; libgit2 itself refuses over untracked ones
  git_status_list* list_raw = nullptr;
  if (auto ok = git_check(git_status_list_new(&list_raw, repo, &opts), context); !ok)
    return std::unexpected(ok.error());
  StatusListPtr list(list_raw);
  std::unordered_map<std::string, const git_status_entry*> status_of;
  for (size_t i = 0; i < git_status_list_entrycount(list.get()); ++i) {
    const git_status_entry* e = git_status_byindex(list.get(), i);
    const git_diff_delta* d = e->head_to_index ? e->head_to_index : e->index_to_workdir;
    if (d != nullptr) status_of.emplace(d->new_file.path ? d->new_file.path : d->old_file.path, e);
  }
  // A file missing from the working tree is no local change in the way: git
  // writes the target's version, or leaves it gone.
  constexpr unsigned kWorktree = GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_TYPECHANGE;
  constexpr unsigned kGone = GIT_STATUS_WT_DELETED;
  for (size_t i = 0; i < git_diff_num_deltas(between.get()); ++i) {
    const git_diff_delta* d = git_diff_get_delta(between.get(), i);
    const std::string path = d->new_file.path ? d->new_file.path : d->old_file.path;
    auto it = status_of.find(path);
    if (it == status_of.end()) {
      plan.written.push_back(path);
      continue;
    }
    const git_status_entry* e = it->second;
    if (e->head_to_index == nullptr) {
      // Nothing staged: an edit in the working tree stops the checkout.
      ((e->status & kWorktree) ? plan.blocked : (e->status & kGone) ? plan.missing : plan.written).push_back(path);
    } else if (staged_as_target(e->head_to_index, d)) {
      // Unstaged from HEAD and dropped by the target: a file still there is
      // untracked, and leaving HEAD would take it away.
      const bool in_the_way = e->head_to_index->status == GIT_DELTA_DELETED && exists_in_workdir(repo, path);
      (in_the_way ? plan.removed : plan.carried).push_back(path);
    } else {
      plan.blocked.push_back(path);
    }
  }
  return plan;
}

std::string refusal_text(const Blockers& b) {
  std::string text;
  if (!b.changed.empty())
    text = "Your local changes to the following files would be overwritten by checkout: " + joined(b.changed);
  auto add = [&](const std::vector<std::string>& paths, const char* what) {
    if (paths.empty()) return;
    if (!text.empty()) text += "; ";
    text +=
        std::string("The following untracked working tree files would be ") + what + " by checkout: " + joined(paths);
  };
  add(b.untracked, "overwritten");
  add(b.removed, "removed");
  return text;
}

// Checks out exactly `paths` of the target (none: nothing to do).
Status checkout_paths(git_repository* repo, git_object* target, const std::vector<std::string>& paths,
                      git_checkout_strategy_t strategy, Blockers& blockers) {
  if (paths.empty()) return {};
  std::vector<char*> only;
  for (const auto& p : paths) only.push_back(const_cast<char*>(p.c_str()));
  git_checkout_options opts;
  git_checkout_options_init(&opts, GIT_CHECKOUT_OPTIONS_VERSION);
  opts.checkout_strategy = strategy | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
  opts.paths = {only.data(), only.size()};
  opts.notify_flags = GIT_CHECKOUT_NOTIFY_CONFLICT;
  opts.notify_cb = note_conflict;
  opts.notify_payload = &blockers;
  return git_check(git_checkout_tree(repo, target, &opts));
}

// Files gone from the working tree with nothing staged get the target's
// version, as git writes them. A checkout of the target from HEAD calls them
// conflicts, or (forced) skips one whose type changes; so the index takes the
// target's entry and the file is recreated from it.
Status restore_missing(git_repository* repo, git_index* index, git_object* target,
                       const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  git_object* tree_raw = nullptr;
  if (auto ok = git_check(git_object_peel(&tree_raw, target, GIT_OBJECT_TREE)); !ok) return ok;
  ObjectPtr tree(tree_raw);
  std::vector<char*> present;
  for (const std::string& path : paths) {
    git_tree_entry* raw = nullptr;
    if (git_tree_entry_bypath(&raw, reinterpret_cast<git_tree*>(tree.get()), path.c_str()) != 0) {
      git_index_remove(index, path.c_str(), 0);  // the target drops it too
      continue;
    }
    std::unique_ptr<git_tree_entry, decltype(&git_tree_entry_free)> entry(raw, git_tree_entry_free);
    git_index_entry e{};
    e.mode = git_tree_entry_filemode(entry.get());
    e.id = *git_tree_entry_id(entry.get());
    e.path = path.c_str();
    if (auto ok = git_check(git_index_add(index, &e)); !ok) return ok;
    present.push_back(const_cast<char*>(path.c_str()));
  }
  if (auto ok = git_check(git_index_write(index)); !ok) return ok;
  if (present.empty()) return {};
  // Measured against the target itself, a missing file is one to recreate;
  // against HEAD, libgit2 skips one whose type changes.
  git_checkout_options opts;
  git_checkout_options_init(&opts, GIT_CHECKOUT_OPTIONS_VERSION);
  opts.checkout_strategy = GIT_CHECKOUT_SAFE | GIT_CHECKOUT_RECREATE_MISSING | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
  opts.paths = {present.data(), present.size()};
  opts.baseline = reinterpret_cast<git_tree*>(tree.get());
  return git_check(git_checkout_index(repo, index, &opts));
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
  if (ref) {
    if (full == nullptr || !is_valid_utf8(full)) return fail("branch ref name is not valid UTF-8");
    if (git_reference_is_branch(ref.get()))
      if (auto where = checked_out_elsewhere(r, full))
        return fail("'" + lossy_utf8(git_reference_shorthand(ref.get())) + "' is already checked out at '" + *where +
                    "'");
  }

  git_index* index_raw = nullptr;
  if (auto ok = git_check(git_repository_index(&index_raw, r)); !ok) return ok;
  IndexPtr index(index_raw);
  auto planned = plan_checkout(r, object.get(), "checkout tree for " + name);
  if (!planned) return std::unexpected(planned.error());
  const CheckoutPlan& plan = *planned;
  Blockers blockers{index.get(), {}, {}, {}};
  for (const auto& p : plan.blocked) blockers.changed.push_back(lossy_utf8(p));
  for (const auto& p : plan.removed) blockers.removed.push_back(lossy_utf8(p));
  if (!blockers.changed.empty() || !blockers.removed.empty()) return fail(refusal_text(blockers));

  // Only the paths that differ are checked out. Carried paths stay out:
  // libgit2's only way to keep them would be to call them conflicts.
  if (auto ok = checkout_paths(r, object.get(), plan.written, GIT_CHECKOUT_SAFE, blockers); !ok) {
    OpError err = std::move(ok.error()).wrap("checkout tree for " + name);
    const std::string why = refusal_text(blockers);
    return std::unexpected(why.empty() ? std::move(err) : std::move(err).wrap(why));
  }
  if (auto ok = restore_missing(r, index.get(), object.get(), plan.missing); !ok)
    return std::unexpected(std::move(ok.error()).wrap("checkout tree for " + name));

  if (auto ok = keep_racy_changes_visible(r); !ok) return ok;
  if (ref) return git_check(git_repository_set_head(r, full));
  return git_check(git_repository_set_head_detached(r, git_object_id(object.get())));
}

}  // namespace selvane
