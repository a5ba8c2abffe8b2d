// Whole-file operations: stage, unstage, discard, and the stage/unstage-all pair.
// Every path is taken literally: a name holding "*" or "[" is one file, never
// a pattern.
#include <sys/stat.h>

#include <optional>
#include <vector>

#include "repo/diff/diff_collect.h"
#include "repo/diff/shown_check.h"
#include "repo/git/repository.h"
#include "repo/git/worktree_dir.h"
#include "repo/git/worktree_file.h"
#include "repo/ops/discard_store.h"
#include "repo/ops/git_write.h"
#include "repo/ops/local_ops.h"

namespace selvane {
namespace {

Result<IndexPtr> open_index(git_repository* repo) {
  git_index* raw = nullptr;
  if (auto ok = git_check(git_repository_index(&raw, repo)); !ok) return std::unexpected(ok.error());
  return IndexPtr(raw);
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

// What a write to a path leaves behind: git replaces a file it writes, so a
// new inode or change time says it was there.
struct WrittenStamp {
  ino_t inode;
  mode_t mode;
  off_t size;
  timespec changed;
  bool operator==(const WrittenStamp& o) const {
    return inode == o.inode && mode == o.mode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

std::optional<WrittenStamp> stamp_of(const std::string& workdir, const std::string& path) {
  struct stat st;
  if (::lstat((workdir + path).c_str(), &st) != 0) return std::nullopt;
  return WrittenStamp{st.st_ino, st.st_mode, st.st_size, st.st_ctim};
}

}  // namespace

Status stage_path(const std::string& root, const std::string& path) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  auto index = open_index(repo->get());
  if (!index) return std::unexpected(index.error());
  if (auto ok = refuse_beyond_link(repo->get(), path); !ok) return ok;
  // git adds nothing for a submodule whose commit has not moved, and says
  // nothing about it either.
  if (const SubmoduleState sub = submodule_state(repo->get(), index->get(), path); sub.is_submodule && !sub.moved)
    return fail("submodule " + path + " has changes inside it: commit or discard them in the submodule");
  return git_write(repo->get(), {"add", "--", literal_path(path)}, "git add");
}

Status unstage_path(const std::string& root, const std::string& path) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  auto index = open_index(repo->get());
  if (!index) return std::unexpected(index.error());
  // A staged rename is unstaged as one change: its source comes back too.
  std::vector<std::string> args{"reset", "-q", "--", literal_path(path)};
  if (auto source = staged_rename_source(repo->get(), index->get(), path)) args.push_back(literal_path(*source));
  // On an unborn branch git resets to the empty tree: the path leaves the index.
  return git_write(repo->get(), std::move(args), "git reset");
}

Status stage_all(const std::string& root) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  return git_write(repo->get(), {"add", "-A"}, "git add -A");
}

Status unstage_all(const std::string& root) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  return git_write(repo->get(), {"reset", "-q"}, "git reset");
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
  // A tracked folder replaced by a link or a file: `git checkout -- <path>`
  // takes what is in the way and puts the folder back, so it is saved too.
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
  // Neither in the index nor on disk: the list was out of date, and there is
  // nothing left to discard.
  if (!have_status && !in_the_way && !exists_in_workdir(r, path)) {
    auto index = open_index(r);
    if (!index) return std::unexpected(index.error());
    if (git_index_get_bypath(index->get(), path.c_str(), 0) == nullptr) return {};
  }
  std::vector<std::string> saved{path};
  if (in_the_way) saved.insert(saved.begin(), *in_the_way);
  // git writes the index's version, through its filters, and runs the
  // post-checkout hook. Should it fail after it wrote (the hook's exit status
  // is git's), the record stays: it holds what was there before.
  Status late;
  Status done = save_then_discard(
      r, "Discard changes to " + path, saved,
      [&]() -> Status {
        std::vector<std::optional<WrittenStamp>> before;
        for (const auto& p : saved) before.push_back(stamp_of(workdir, p));
        Status ran = git_write(r, {"checkout", "-q", "--", literal_path(path)}, "git checkout");
        if (ran) return ran;
        for (size_t i = 0; i < saved.size(); ++i)
          if (stamp_of(workdir, saved[i]) != before[i]) {
            late = std::move(ran);
            return {};
          }
        return ran;
      },
      progress);
  if (!done) return done;
  return late;
}

}  // namespace selvane
