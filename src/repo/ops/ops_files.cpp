// Whole-file operations: stage, unstage, discard, and the stage/unstage-all pair.
// Every path is taken literally: a name holding "*" or "[" is one file, never
// a pattern.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "repo/diff/diff_collect.h"
#include "repo/ops/discard_store.h"
#include "repo/git/head_commit.h"
#include "repo/ops/local_ops.h"
#include "repo/git/racy_index.h"
#include "repo/git/repository.h"
#include "repo/diff/shown_check.h"
#include "repo/git/worktree_dir.h"
#include "repo/git/worktree_file.h"

namespace selvane {
namespace {

Result<IndexPtr> open_index(git_repository* repo) {
  git_index* raw = nullptr;
  if (auto ok = git_check(git_repository_index(&raw, repo)); !ok) return std::unexpected(ok.error());
  return IndexPtr(raw);
}

// A single literal path for libgit2's pathspec arguments.
struct OnePath {
  explicit OnePath(const std::string& p) : ptr(const_cast<char*>(p.c_str())), array{&ptr, 1} {}
  char* ptr;
  git_strarray array;
};

// The index entry of `path` becomes HEAD's (or goes, when HEAD has none), as
// `git reset -- <path>` does. git_reset_default would read the path as a
// pattern: "*.txt" would reset every text file and lose what only the index held.
Status reset_entry(git_index* index, git_tree* head, const std::string& path) {
  git_index_conflict_remove(index, path.c_str());  // absent is fine
  git_tree_entry* raw = nullptr;
  if (head == nullptr || git_tree_entry_bypath(&raw, head, path.c_str()) != 0) {
    const git_index_entry* staged = git_index_get_bypath(index, path.c_str(), 0);
    if (staged == nullptr) return {};
    return git_check(git_index_remove(index, path.c_str(), 0), "git reset HEAD -- " + path);
  }
  std::unique_ptr<git_tree_entry, decltype(&git_tree_entry_free)> entry(raw, git_tree_entry_free);
  if (git_tree_entry_type(entry.get()) == GIT_OBJECT_TREE) return {};  // HEAD has a directory here: no one entry
  git_index_entry e{};
  e.mode = git_tree_entry_filemode(entry.get());
  e.id = *git_tree_entry_id(entry.get());
  e.path = path.c_str();
  return git_check(git_index_add(index, &e), "git reset HEAD -- " + path);
}

// A submodule's own content cannot be staged or discarded from here: the
// superproject records only its checked-out commit. Staging a new commit is
// fine; anything else would do nothing, and must say so instead.
struct SubmoduleState {
  bool is_submodule = false;
  bool moved = false;  // its checked-out commit differs from the index
  git_oid head{};
};

SubmoduleState submodule_state(git_repository* repo, git_index* index, const std::string& path) {
  SubmoduleState s;
  const git_index_entry* entry = git_index_get_bypath(index, path.c_str(), 0);
  if (entry == nullptr || entry->mode != GIT_FILEMODE_COMMIT) return s;
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return s;
  git_repository* raw = nullptr;
  if (git_repository_open(&raw, (std::string(workdir) + path).c_str()) != 0) return s;
  RepoPtr sub(raw);
  s.is_submodule = true;
  if (git_reference_name_to_id(&s.head, sub.get(), "HEAD") == 0) s.moved = !git_oid_equal(&s.head, &entry->id);
  return s;
}

}  // namespace

Status stage_path(const std::string& root, const std::string& path) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  auto index = open_index(repo->get());
  if (!index) return std::unexpected(index.error());
  const std::string context = "git add " + path;
  if (auto ok = refuse_beyond_link(repo->get(), path); !ok) return ok;
  if (const SubmoduleState sub = submodule_state(repo->get(), index->get(), path); sub.is_submodule) {
    if (!sub.moved)
      return fail("submodule " + path + " has changes inside it: commit or discard them in the submodule");
    git_index_entry e{};
    e.mode = GIT_FILEMODE_COMMIT;
    e.id = sub.head;
    e.path = path.c_str();
    if (auto ok = git_check(git_index_add(index->get(), &e), context); !ok) return ok;
  } else if (exists_in_workdir(repo->get(), path)) {
    if (auto ok = git_check(git_index_add_bypath(index->get(), path.c_str()), context); !ok) return ok;
  } else {
    // Gone from the working tree and unknown to the index: there is nothing
    // to stage, and saying "done" would hide that the list was out of date.
    const git_index_entry *ancestor = nullptr, *ours = nullptr, *theirs = nullptr;
    if (git_index_get_bypath(index->get(), path.c_str(), 0) == nullptr &&
        git_index_conflict_get(&ancestor, &ours, &theirs, index->get(), path.c_str()) != 0)
      return std::unexpected(OpError("pathspec '" + path + "' did not match any files").wrap(context));
    if (auto ok = git_check(git_index_remove_bypath(index->get(), path.c_str()), "git add (deletion) " + path); !ok)
      return ok;
  }
  return after_index_write(repo->get(), git_check(git_index_write(index->get())));
}

Status unstage_path(const std::string& root, const std::string& path) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  auto index = open_index(repo->get());
  if (!index) return std::unexpected(index.error());
  TreePtr head = head_tree(repo->get());
  std::vector<std::string> paths{path};
  if (auto source = staged_rename_source(repo->get(), index->get(), path)) paths.push_back(std::move(*source));
  for (const std::string& p : paths)
    if (auto ok = reset_entry(index->get(), head.get(), p); !ok) return ok;
  return after_index_write(repo->get(), git_check(git_index_write(index->get())));
}

Status stage_all(const std::string& root) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  auto index = open_index(repo->get());
  if (!index) return std::unexpected(index.error());
  const std::string star = "*";
  OnePath all(star);
  if (auto ok = git_check(git_index_add_all(index->get(), &all.array, GIT_INDEX_ADD_DEFAULT, nullptr, nullptr)); !ok)
    return ok;
  if (auto ok = git_check(git_index_update_all(index->get(), &all.array, nullptr, nullptr)); !ok) return ok;
  return after_index_write(repo->get(), git_check(git_index_write(index->get())));
}

Status unstage_all(const std::string& root) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  if (ObjectPtr head = head_commit(repo->get()))
    return after_index_write(repo->get(),
                             git_check(git_reset(repo->get(), head.get(), GIT_RESET_MIXED, nullptr), "git reset HEAD"));
  auto index = open_index(repo->get());
  if (!index) return std::unexpected(index.error());
  if (auto ok = git_check(git_index_clear(index->get())); !ok) return ok;
  return after_index_write(repo->get(), git_check(git_index_write(index->get())));
}

Status discard_path(const std::string& root, const std::string& path, std::optional<uint64_t> shown,
                    const SaveProgress& progress) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  if (shown)
    if (auto ok = check_still_shown(repo->get(), path, {false, std::nullopt, *shown}); !ok) return ok;
  {
    auto index = open_index(repo->get());
    if (!index) return std::unexpected(index.error());
    if (submodule_state(repo->get(), index->get(), path).is_submodule)
      return fail("cannot discard changes inside submodule " + path + ": open the submodule to discard them");
  }
  if (auto ok = refuse_if_unmerged(repo->get(), path); !ok) return ok;
  git_repository* r = repo->get();
  const std::string workdir = git_repository_workdir(r) ? git_repository_workdir(r) : "";
  // A tracked folder replaced by a link or a file: as `git checkout -- <path>`
  // does, what is in the way goes (saved with the rest) and the folder comes
  // back in its place; nothing is written through a link.
  const std::optional<std::string> in_the_way = workdir.empty() ? std::nullopt : in_the_way_above(workdir, path);
  unsigned int flags = 0;
  const bool have_status = !in_the_way && git_status_file(&flags, r, path.c_str()) == 0;
  if (have_status && (flags & GIT_STATUS_WT_NEW) && !(flags & GIT_STATUS_INDEX_NEW)) {
    if (!exists_in_workdir(r, path)) return {};
    return save_then_discard(
        r, "Discard untracked file " + path, {path},
        [&]() -> Status {
          auto removed = write_worktree_file(workdir, path, std::nullopt);
          if (!removed) return std::unexpected(std::move(removed.error()).wrap("remove untracked " + path));
          return {};
        },
        progress);
  }
  std::vector<std::string> saved{path};
  if (in_the_way) saved.insert(saved.begin(), *in_the_way);
  return save_then_discard(
      r, "Discard changes to " + path, saved,
      [&]() -> Status {
        if (in_the_way) {
          // Its own folder is a real one: the walk stopped at this very entry.
          if (auto ok = write_worktree_file(workdir, *in_the_way, std::nullopt); !ok)
            return std::unexpected(std::move(ok.error()).wrap("git restore " + path));
        } else if (have_status && (flags & (GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_TYPECHANGE))) {
          // The changed file goes before the checkout writes the indexed one.
          // The checkout trusts the index's stat data: a file replaced by
          // another of the same size within the same second counts as
          // unchanged and stays. And a symbolic in_the_way that took a file's place
          // would be written through, into whatever it points at.
          auto parent = open_parent_folder(workdir, path, MakeFolders::No);
          struct stat st;
          if (parent && parent->fd &&
              ::fstatat(parent->fd.get(), parent->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
              !S_ISDIR(st.st_mode) && ::unlinkat(parent->fd.get(), parent->leaf.c_str(), 0) != 0)
            return std::unexpected(OpError(std::strerror(errno)).wrap("git restore " + path));
        }
        git_checkout_options opts;
        git_checkout_options_init(&opts, GIT_CHECKOUT_OPTIONS_VERSION);
        opts.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
        OnePath one(path);
        opts.paths = one.array;
        return after_index_write(r, git_check(git_checkout_index(r, nullptr, &opts), "git restore " + path));
      },
      progress);
}

}  // namespace selvane
