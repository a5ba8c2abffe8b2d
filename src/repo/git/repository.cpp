/*
 * Opens repositories through git_repository_open_ext and guards operations that change the index
 * or the working tree. A present index.lock, an index libgit2 cannot read, a path under a symbolic
 * link and a path in conflict each become a failure in git's wording before anything changes.
 * Small queries (working-tree root, core.ignorecase, library version) open or read what they need
 * and return plain values.
 */
#include "repo/git/repository.h"

#include <sys/stat.h>

#include "repo/git/unreadable_index.h"
#include "repo/git/worktree_dir.h"

namespace selvane {

Result<RepoPtr> open_repository(const std::string& root) {
  ensure_libgit2();
  // open_ext walks up from the start path as git does and, when `.git` is a
  // file (separate git directory, worktree, submodule), keeps the directory
  // holding that file as the working tree. Discovering the git directory and
  // opening it by itself would take the git directory's parent instead.
  git_repository* repo = nullptr;
  if (int rc = git_repository_open_ext(&repo, root.c_str(), GIT_REPOSITORY_OPEN_CROSS_FS, /*ceiling_dirs=*/nullptr);
      rc < 0)
    return std::unexpected(OpError::from_git(rc).wrap("no git repository at or above " + root));
  return RepoPtr(repo);
}

Result<RepoPtr> open_repository_for_change(const std::string& root) {
  auto repo = open_repository(root);
  if (!repo) return repo;
  // git_repository_path ends with '/', so this names the lock file inside the git directory.
  const std::string lock = std::string(git_repository_path(repo->get())) + "index.lock";
  struct stat st;
  // lstat does not follow links, so a lock that is a dangling symbolic link still counts as
  // present.
  if (::lstat(lock.c_str(), &st) == 0)
    return fail("unable to create '" + lock +
                "': file exists; another git process seems to be running in this repository "
                "(remove the file if none is)");
  // An empty reason means the index is readable.
  if (std::string why = unreadable_index_reason(repo->get()); !why.empty()) return fail(std::move(why));
  return repo;
}

bool exists_in_workdir(git_repository* repo, const std::string& path) {
  const char* workdir = git_repository_workdir(repo);
  return workdir != nullptr && exists_below_links(workdir, path);
}

Status refuse_beyond_link(git_repository* repo, const std::string& path) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir != nullptr && link_above(workdir, path)) return fail("pathspec '" + path + "' is beyond a symbolic link");
  return {};
}

Status refuse_if_unmerged(git_repository* repo, const std::string& path) {
  git_index* raw = nullptr;
  if (int rc = git_repository_index(&raw, repo); rc < 0) return std::unexpected(OpError::from_git(rc));
  IndexPtr index(raw);
  const git_index_entry *ancestor = nullptr, *ours = nullptr, *theirs = nullptr;
  // Only a result of 0 means a conflict exists for the path. Any other result, a failed lookup
  // included, lets the operation go on.
  if (git_index_conflict_get(&ancestor, &ours, &theirs, index.get(), path.c_str()) == 0)
    return fail("path '" + path + "' is unmerged");
  return {};
}

std::optional<std::string> working_tree_root(const std::string& path) {
  auto repo = open_repository(path);
  if (!repo) return std::nullopt;
  const char* workdir = git_repository_workdir(repo->get());
  if (workdir == nullptr) return std::nullopt;
  return std::string(workdir);
}

bool ignores_case(git_repository* repo) {
  git_config* raw = nullptr;
  // An unreadable configuration counts as ignoring case. A readable one without the key counts as
  // not.
  if (git_repository_config_snapshot(&raw, repo) != 0) return true;
  ConfigPtr config(raw);
  int value = 0;
  return git_config_get_bool(&value, config.get(), "core.ignorecase") == 0 && value != 0;
}

std::string git_library_version() {
  int major = 0, minor = 0, rev = 0;
  git_libgit2_version(&major, &minor, &rev);
  return "libgit2 " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(rev);
}

}  // namespace selvane
