#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <future>
#include <string_view>

#include "repo/git/filter_driver.h"
#include "repo/git/git_handles.h"
#include "repo/git/loose_object_check.h"
#include "repo/git/repository.h"
#include "repo/git/unreadable_index.h"
#include "repo/history/history_layout.h"
#include "repo/history/history_walk.h"
#include "repo/load/disk_stamp.h"
#include "repo/load/prepared_message.h"
#include "repo/load/refs_digest.h"
#include "repo/load/snapshot_parts.h"
#include "repo/load/snapshot_reader.h"
#include "repo/text.h"

namespace selvane {

namespace {

std::string name_of_workdir(std::string_view dir) {
  // libgit2 ends the working directory with "/"; the name is the last component.
  while (dir.ends_with('/')) dir.remove_suffix(1);
  const std::string_view name = dir.substr(dir.rfind('/') + 1);
  return name.empty() ? "repository" : std::string(name);
}

uint64_t inode_of(const char* path) {
  struct stat st {};
  return path != nullptr && ::stat(path, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// The shown commits keep their rows; only their ages move on.
void age_again(std::vector<CommitSummary>& commits, const RelativeTimeFormatter& relative_time) {
  if (!relative_time) return;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (auto& c : commits) c.relative_time = relative_time(load::age_seconds(now, c.time));
}

}  // namespace

void load::read_working_head(git_repository* repo, RepoSnapshot& snap) {
  if (const char* workdir = git_repository_workdir(repo)) {
    snap.workdir = lossy_utf8(workdir);
    snap.name = name_of_workdir(snap.workdir);
  }
  load::read_identity(repo, snap);
  load::read_head(repo, snap);
  snap.prepared_message = prepared_commit_message(repo);
  snap.commit_template = commit_template_text(repo);
}

void load::keep_reference_parts(const RepoSnapshot& previous, const RelativeTimeFormatter& relative_time,
                                RepoSnapshot& snap) {
  snap.commits = previous.commits;
  age_again(snap.commits, relative_time);
  snap.branches = previous.branches;
  snap.tags = previous.tags;
  snap.stashes = previous.stashes;
  snap.graph_lanes = previous.graph_lanes;
}

namespace {

// The working state (identity, head label, change lists, both sides' diffs),
// with `meanwhile` run on this thread and `r`. The status read walks the
// whole working tree once; the working-tree patches are then read for the
// paths it listed only, not by a second walk. The status list and the staged
// patches each run on a helper thread with a handle of its own, while this
// thread reads the rest.
void read_working_state(const std::string& path, git_repository* r, RepoSnapshot& snap,
                        const std::function<void()>& meanwhile, LoadProgress* progress) {
  // Before the status is read: a change while it is read shows up next time.
  snap.index_stamp = index_stamp(r);
  struct StatusSide {
    bool ok = false;
    RepoSnapshot lists;
    ParsedDiffs unstaged_diffs;
  };
  auto status_side = std::async(std::launch::async, [&path, progress] {
    // The status and the working-tree diffs clean the files through the
    // repository's filters: one long-running filter process serves both.
    const FilterSession filter_session;
    StatusSide work;
    if (auto own = open_repository(path)) {
      load::WorktreePaths worktree;
      work.ok = load::read_status(own->get(), work.lists, {}, &worktree, progress);
      if (work.ok) {
        const LoadProgress::Step step(progress, LoadStep::WorktreeDiffs);
        work.unstaged_diffs = load::read_worktree_diffs(own->get(), worktree);
      }
    }
    return work;
  });
  auto staged_side = std::async(std::launch::async, [&path, progress] {
    const LoadProgress::Step step(progress, LoadStep::StagedDiffs);
    auto own = open_repository(path);
    return own ? load::read_staged_diffs(own->get()) : ParsedDiffs{};
  });

  load::read_working_head(r, snap);
  if (meanwhile) meanwhile();

  ParsedDiffs staged_diffs = staged_side.get();
  StatusSide status = status_side.get();
  if (status.ok) {
    snap.staged = std::move(status.lists.staged);
    snap.unstaged = std::move(status.lists.unstaged);
    snap.untracked = std::move(status.lists.untracked);
    // Counts go into the change lists, so the diffs are stored after them.
    store_file_diffs(std::move(status.unstaged_diffs), snap, false);
    store_file_diffs(std::move(staged_diffs), snap, true);
    if (!status.lists.load_error.empty())
      snap.load_error += (snap.load_error.empty() ? "" : "; ") + lossy_utf8(status.lists.load_error);
  } else {
    // Only now is the index read for its own sake: it costs as much as a
    // status on a large tree, and a status that succeeded has read it.
    std::string why = load::read_index_problem(r);
    if (why.empty()) why = status.lists.load_error;
    if (why.empty() && snap.load_error.empty()) why = "the working tree's status could not be read";
    if (!why.empty()) snap.load_error += (snap.load_error.empty() ? "" : "; ") + why;
  }
}

// What a load shows when the objects the status read needs are damaged, or
// the index is in a form libgit2 cannot read: the names and HEAD's label,
// which read neither, and what is wrong. libgit2 1.5 would never return from
// reading damaged objects, and an index it cannot read would show as a clean
// tree, so nothing else is tried.
RepoSnapshot damaged_store_snapshot(git_repository* r, const std::string& load_error, std::string damaged) {
  RepoSnapshot snap;
  load::read_working_head(r, snap);
  snap.load_error = load_error.empty() ? std::move(damaged) : load_error + "; " + damaged;
  return snap;
}

}  // namespace

git_repository* SnapshotReader::handle() {
  if (repo_) {
    const uint64_t inode = inode_of(git_repository_path(repo_.get()));
    if (inode != 0 && inode == git_dir_inode_) return repo_.get();
    repo_.reset();
  }
  tags_digest_ = 0;
  tags_.clear();
  auto opened = open_repository(path_);
  if (!opened) return nullptr;
  repo_ = std::move(*opened);
  git_dir_inode_ = inode_of(git_repository_path(repo_.get()));
  return repo_.get();
}

void SnapshotReader::forget_handle_if_damaged(const RepoSnapshot& snap) {
  if (!snap.load_error.empty()) repo_.reset();
}

void SnapshotReader::read_tags_cached(git_repository* repo, RepoSnapshot& snap) {
  // Tags are read with their objects (messages): on a history with thousands
  // of tags that is most of what a reload would read for nothing.
  if (snap.refs_digest != 0 && snap.refs_digest == tags_digest_) {
    snap.tags = tags_;
    return;
  }
  load::read_tags(repo, snap);
  tags_digest_ = snap.refs_digest;
  tags_ = snap.tags;
}

std::optional<RepoSnapshot> SnapshotReader::load(const RelativeTimeFormatter& relative_time, LoadProgress* progress) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock) return SnapshotReader(path_).load(relative_time, progress);
  return load_locked(relative_time, progress);
}

std::optional<RepoSnapshot> SnapshotReader::load_locked(const RelativeTimeFormatter& relative_time,
                                                        LoadProgress* progress) {
  git_repository* r = handle();
  if (r == nullptr) return std::nullopt;
  if (std::string why = unreadable_index_reason(r); !why.empty()) return damaged_store_snapshot(r, {}, std::move(why));
  RepoSnapshot snap;
  {
    LoadProgress::Step step(progress, LoadStep::References);
    // Before anything else reads the references: see read_problems.
    snap.load_error = load::read_problems(r);
    step.then(LoadStep::ObjectCheck);
    if (std::string damaged = damaged_head_objects(r); !damaged.empty()) {
      RepoSnapshot shown = damaged_store_snapshot(r, snap.load_error, std::move(damaged));
      repo_.reset();
      return shown;
    }
    // Taken first: references that move during the load make the next reload
    // a full one, never one that keeps parts older than the digest says.
    step.then(LoadStep::References);
    snap.refs_digest = refs_digest(r);
  }
  read_working_state(
      path_, r, snap,
      [&] {
        LoadProgress::Step step(progress, LoadStep::History);
        load::read_history(r, load::read_labels(r), relative_time, snap);
        step.then(LoadStep::Branches);
        load::read_branches(r, snap);
        step.then(LoadStep::Tags);
        read_tags_cached(r, snap);
        step.then(LoadStep::Stashes);
        load::read_stashes(r, snap);
        step.then(LoadStep::Remotes);
        load::read_remotes(r, snap);
      },
      progress);
  snap.graph_lanes = layout_history(snap.commits).lane_count;
  forget_handle_if_damaged(snap);
  return snap;
}

std::optional<RepoSnapshot> SnapshotReader::reload(const RepoSnapshot& previous,
                                                   const RelativeTimeFormatter& relative_time, LoadProgress* progress) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock) return SnapshotReader(path_).reload(previous, relative_time, progress);
  return reload_locked(previous, relative_time, progress);
}

std::optional<SnapshotReader::Unmoved> SnapshotReader::unmoved_since(const RepoSnapshot& previous,
                                                                     LoadProgress* progress) {
  git_repository* r = handle();
  if (r == nullptr) return std::nullopt;
  const LoadProgress::Step step(progress, LoadStep::References);
  if (!load::read_problems(r).empty()) {
    // Said once per handle: the full load must see it on a fresh one.
    repo_.reset();
    return std::nullopt;
  }
  // An index git turned into a form libgit2 cannot read: the full load says so.
  if (!unreadable_index_reason(r).empty()) return std::nullopt;
  const uint64_t digest = refs_digest(r);
  if (digest == 0 || digest != previous.refs_digest) return std::nullopt;
  return Unmoved{r, digest};
}

std::optional<RepoSnapshot> SnapshotReader::reload_locked(const RepoSnapshot& previous,
                                                          const RelativeTimeFormatter& relative_time,
                                                          LoadProgress* progress) {
  const auto unmoved = unmoved_since(previous, progress);
  if (!unmoved) return load_locked(relative_time, progress);
  git_repository* r = unmoved->repo;
  {
    const LoadProgress::Step step(progress, LoadStep::ObjectCheck);
    if (std::string damaged = damaged_head_objects(r); !damaged.empty()) {
      RepoSnapshot shown = damaged_store_snapshot(r, {}, std::move(damaged));
      repo_.reset();
      return shown;
    }
  }
  RepoSnapshot snap;
  snap.refs_digest = unmoved->refs_digest;
  read_working_state(
      path_, r, snap,
      [&] {
        const LoadProgress::Step remotes(progress, LoadStep::Remotes);
        load::read_remotes(r, snap);
      },
      progress);
  load::keep_reference_parts(previous, relative_time, snap);
  // The shallow file is no reference: it may have gone bad while none moved.
  if (std::string problem = history_problem(r); !problem.empty()) {
    snap.commits.clear();
    load::add_history_problem(problem, snap);
  }
  forget_handle_if_damaged(snap);
  return snap;
}

std::optional<RepoSnapshot> load_snapshot(const std::string& path, const RelativeTimeFormatter& relative_time) {
  return SnapshotReader(path).load(relative_time);
}

std::optional<RepoSnapshot> reload_snapshot(const std::string& path, const RepoSnapshot& previous,
                                            const RelativeTimeFormatter& relative_time) {
  return SnapshotReader(path).reload(previous, relative_time);
}

}  // namespace selvane
