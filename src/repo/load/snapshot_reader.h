#pragma once
// Reads snapshots of one repository through one libgit2 handle kept from load
// to load, so that its object caches (commits, trees, pack indexes) serve the
// next load too, and remembers the tags with their messages for as long as no
// reference moves.
//
// libgit2 re-reads on its own what a load depends on: references from disk on
// every lookup (packed-refs when its file changed), configuration files when
// a snapshot of them is taken, the index when a status list is built, packs
// when an object is not found. What it does not re-read, the index object
// handed to a diff, each load reads afresh.
//
// A handle must not be used by two threads at once. Every read takes the
// reader's lock without waiting: a read that finds it held (by a load that
// still runs, or one given up past its deadline and maybe stuck inside
// libgit2) goes through a fresh handle of its own instead.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "repo/git/git_handles.h"
#include "repo/load/load_progress.h"
#include "repo/snapshot.h"

namespace selvane {

class SnapshotReader {
 public:
  explicit SnapshotReader(std::string path) : path_(std::move(path)) {}
  SnapshotReader(const SnapshotReader&) = delete;
  SnapshotReader& operator=(const SnapshotReader&) = delete;
  const std::string& path() const { return path_; }

  // As load_snapshot. Each read marks its steps in `progress` when given.
  std::optional<RepoSnapshot> load(const RelativeTimeFormatter& relative_time, LoadProgress* progress = nullptr);
  // As reload_snapshot.
  std::optional<RepoSnapshot> reload(const RepoSnapshot& previous, const RelativeTimeFormatter& relative_time,
                                     LoadProgress* progress = nullptr);
  // After an operation that changed only `paths` (in the index or the working
  // tree): their status and diffs are read again and the rest of `previous`
  // kept, when that gives what a full load would (no reference moved, no
  // staged rename can pair across the paths read and the rest, no list read
  // by name only but the untracked one, and that one still on the same side
  // of the bound); otherwise as reload. An operation on a renamed entry
  // names both of its paths.
  std::optional<RepoSnapshot> reload_paths(const RepoSnapshot& previous, const std::vector<std::string>& paths,
                                           const RelativeTimeFormatter& relative_time,
                                           LoadProgress* progress = nullptr);

 private:
  // The kept handle, opened again when there is none or its git directory is
  // no longer the one it was opened on; null when no repository is there.
  git_repository* handle();
  std::optional<RepoSnapshot> load_locked(const RelativeTimeFormatter& relative_time, LoadProgress* progress);
  std::optional<RepoSnapshot> reload_locked(const RepoSnapshot& previous, const RelativeTimeFormatter& relative_time,
                                            LoadProgress* progress);
  // The kept handle and the references' digest when no reference, HEAD or
  // stash moved since `previous` and all can be read; nothing when a full
  // load must be made instead (or there is no repository).
  struct Unmoved {
    git_repository* repo;
    uint64_t refs_digest;
  };
  std::optional<Unmoved> unmoved_since(const RepoSnapshot& previous, LoadProgress* progress);
  void read_tags_cached(git_repository* repo, RepoSnapshot& snap);
  // After a load that found the references or HEAD unreadable: libgit2 says
  // so only once per handle, so the next load must have a fresh one.
  void forget_handle_if_damaged(const RepoSnapshot& snap);

  std::string path_;
  std::mutex mutex_;
  RepoPtr repo_;
  uint64_t git_dir_inode_ = 0;
  uint64_t tags_digest_ = 0;  // 0: none kept
  std::vector<TagInfo> tags_;
};

}  // namespace selvane
