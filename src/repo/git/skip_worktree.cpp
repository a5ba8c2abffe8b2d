/*
 * Works on index entries in memory only. Clearing walks every stage-0 skip-worktree entry in path
 * order and asks lstat whether its file is there. Once the walk is over, it re-adds copies of the
 * present ones with the bit cleared. skips_worktree answers for a single path, and writing the
 * index is left to the caller.
 */
#include "repo/git/skip_worktree.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "repo/git/worktree_config.h"

namespace selvane {
namespace {

// The extended flags, and so the bit, need index version 3 or 4.
bool may_hold_the_bit(git_index* index) { return git_index_version(index) >= 3; }

// lstat does not follow links, so a symbolic link whose target is gone counts as there.
bool there(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

void clear_skip_worktree_of_present_files(git_repository* repo, git_index* index) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr || !may_hold_the_bit(index)) return;
  if (!worktree_config_bool(repo, "core.sparseCheckout").value_or(false) ||
      worktree_config_bool(repo, "sparse.expectFilesOutsideOfPatterns").value_or(false))
    return;
  const std::string top = workdir;
  // Entries come sorted by path, so the skipped ones of a folder that is
  // not there follow each other: one look at the folder answers for all.
  std::string missing_folder;
  std::vector<git_index_entry> present;
  std::vector<std::string> present_paths;
  const size_t count = git_index_entrycount(index);
  for (size_t i = 0; i < count; ++i) {
    const git_index_entry* e = git_index_get_byindex(index, i);
    if (e == nullptr || !(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) || GIT_INDEX_ENTRY_STAGE(e) != 0) continue;
    const std::string_view path = e->path;
    // With missing_folder "a/b/", entry "a/b/c" is skipped without a look at the disk.
    if (!missing_folder.empty() && path.starts_with(missing_folder)) continue;
    if (there(top + e->path)) {
      present.push_back(*e);
      present_paths.emplace_back(path);
      continue;
    }
    const size_t slash = path.rfind('/');
    // Only the entry's own folder is checked. For a missing "a/b/c", a missing "a/b" records
    // "a/b/", and an existing one records nothing.
    if (slash != std::string_view::npos && !there(top + std::string(path.substr(0, slash))))
      missing_folder = path.substr(0, slash + 1);
  }
  for (size_t i = 0; i < present.size(); ++i) {
    // The adds wait until the walk is done, so the index is not changed while it is read. Each
    // copy's path is pointed at the string kept for it during the walk.
    present[i].path = present_paths[i].c_str();
    present[i].flags_extended &= ~GIT_INDEX_ENTRY_SKIP_WORKTREE;
    // A failed add leaves that entry skipped and clears the error, so the rest are still tried.
    if (git_index_add(index, &present[i]) != 0) git_error_clear();
  }
}

bool skips_worktree(git_index* index, const char* path) {
  if (!may_hold_the_bit(index)) return false;
  const git_index_entry* e = git_index_get_bypath(index, path, 0);
  return e != nullptr && (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE);
}

}  // namespace selvane
