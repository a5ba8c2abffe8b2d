// The reload after an operation on one file or hunk: the status and diffs of
// the paths it touched are read again and every other row of the previous
// snapshot is kept, where that gives exactly what a full load would.
#include <algorithm>
#include <set>

#include "repo/git/filter_driver.h"
#include "repo/git/git_handles.h"
#include "repo/git/repository.h"
#include "repo/git/worktree_dir.h"
#include "repo/load/disk_stamp.h"
#include "repo/load/snapshot_parts.h"
#include "repo/load/snapshot_reader.h"

namespace selvane {
namespace {

using PathSet = std::set<std::string>;

bool touches(const FileChange& c, const PathSet& paths) {
  return paths.contains(c.path) || (c.old_path && paths.contains(*c.old_path));
}

// Whether a list sorted by merge_rows holds `path`.
bool listed(const std::vector<FileChange>& sorted, const std::string& path);

// The operation's paths with both sides of every rename row that holds one of
// them (a rename is two paths, and the row is read again as a whole), and
// every row that is a leading folder of one (a link or a file where the
// operation put a folder back), and every row below one (git adds or resets
// a link that took a folder's place together with the folder's entries).
PathSet affected_paths(const RepoSnapshot& previous, const std::vector<std::string>& named) {
  PathSet paths(named.begin(), named.end());
  for (const std::string& p : named)
    for (const auto* list : {&previous.staged, &previous.unstaged, &previous.untracked})
      for (const auto& c : *list)
        if (c.path.size() > p.size() && c.path.starts_with(p) && c.path[p.size()] == '/') paths.insert(c.path);
  for (const std::string& p : named)
    for (size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1)) {
      const std::string above = p.substr(0, slash);
      for (const auto* list : {&previous.staged, &previous.unstaged, &previous.untracked})
        if (listed(*list, above)) paths.insert(above);
    }
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto* list : {&previous.staged, &previous.unstaged, &previous.untracked})
      for (const auto& c : *list)
        if (touches(c, paths)) {
          grew |= paths.insert(c.path).second;
          if (c.old_path) grew |= paths.insert(*c.old_path).second;
        }
  }
  return paths;
}

// A staged row that rename detection may pair with another.
bool may_pair(const FileChange& c) {
  return c.kind == ChangeKind::Added || c.kind == ChangeKind::Deleted || c.kind == ChangeKind::Renamed;
}

bool by_path(const FileChange& a, const FileChange& b) { return a.path < b.path; }

// The status list comes sorted by path, bytewise (unless the repository
// ignores case, which is not taken this way): the kept rows and the rows read
// again merge into the order a full load gives.
bool merge_rows(std::vector<FileChange> kept, std::vector<FileChange> fresh, std::vector<FileChange>& out) {
  if (!std::is_sorted(kept.begin(), kept.end(), by_path) || !std::is_sorted(fresh.begin(), fresh.end(), by_path))
    return false;
  out.clear();
  out.reserve(kept.size() + fresh.size());
  std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
             std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()), std::back_inserter(out),
             by_path);
  return std::adjacent_find(out.begin(), out.end(), [](auto& a, auto& b) { return a.path == b.path; }) == out.end();
}

// Whether a list sorted by merge_rows holds `path`.
bool listed(const std::vector<FileChange>& sorted, const std::string& path) {
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), path,
                                   [](const FileChange& c, const std::string& p) { return c.path < p; });
  return it != sorted.end() && it->path == path;
}

// The diffs of the rows read_paths_again merged: those of `paths` read
// again, the rest kept from `previous`; false where a full read would list
// the untracked files otherwise (by name or not).
bool read_diffs_again(git_repository* r, const RepoSnapshot& previous, const PathSet& paths,
                      const std::vector<std::string>& only, RepoSnapshot& snap, LoadProgress* progress) {
  // Each untracked file is one delta, so the list's length says whether a
  // full read would list it by name; one that crosses the bound either way
  // needs every untracked file's diff read, or none kept.
  const bool untracked_by_name = snap.untracked.size() > kMostDiffsReadAtLoad;
  if (untracked_by_name != previous.diffs_when_shown[size_t(ChangeArea::Untracked)]) return false;
  for (const auto& [key, diff] : previous.diffs)
    if (!paths.contains(key.first) && !(untracked_by_name && !key.second && listed(snap.untracked, key.first)))
      snap.diffs.emplace(key, diff);
  // Diffs of untracked files read when they were shown are not what a load
  // gives: their counts go with them.
  if (untracked_by_name)
    for (auto& c : snap.untracked) c.added = c.removed = 0;
  {
    const LoadProgress::Step step(progress, LoadStep::WorktreeDiffs);
    store_file_diffs(load::read_unstaged_diffs(r, only, GroupsLeft{untracked_by_name, false}), snap, false);
  }
  const LoadProgress::Step step(progress, LoadStep::StagedDiffs);
  store_file_diffs(load::read_staged_diffs(r, only), snap, true);
  return true;
}

// The working state of `previous` with `named` read again; false where that
// could differ from a full load.
bool read_paths_again(git_repository* r, const RepoSnapshot& previous, const std::vector<std::string>& named,
                      RepoSnapshot& snap, LoadProgress* progress) {
  const PathSet paths = affected_paths(previous, named);
  // The rows hold each path's own bytes, so a name that is not UTF-8 is read
  // again by name like any other.
  for (const auto& p : paths)
    if (p.empty()) return false;
  if (ignores_case(r)) return false;
  // A path under a link is read through it by name, where the walk sees only
  // the link: only a full read lists such a tree as git does.
  if (const char* workdir = git_repository_workdir(r))
    for (const auto& p : paths) {
      auto parent = open_parent_folder(workdir, p, MakeFolders::No);
      if (!parent || parent->stop == ParentFolder::Stop::Link || parent->stop == ParentFolder::Stop::NotFolder)
        return false;
    }
  // A staged or unstaged list read by name only may count a file twice (a
  // type change is two deltas), so only a full read can say whether the next
  // read is by name. The untracked list's count is its length: see below.
  if (previous.diffs_when_shown[size_t(ChangeArea::Staged)] || previous.diffs_when_shown[size_t(ChangeArea::Unstaged)])
    return false;
  const std::vector<std::string> only(paths.begin(), paths.end());

  snap.index_stamp = index_stamp(r);
  load::read_working_head(r, snap);
  // The handle may hold the index from before the operation wrote it.
  git_index* raw = nullptr;
  if (git_repository_index(&raw, r) != 0) return false;
  IndexPtr index(raw);
  if (git_index_read(index.get(), 1) != 0) return false;

  RepoSnapshot fresh;
  if (!load::read_status(r, fresh, only, nullptr, progress)) return false;

  // Rename detection pairs an added path with a deleted one anywhere in the
  // index: when the paths read again and the rest could each hold one side,
  // only a full read knows how they pair.
  std::vector<FileChange> kept_staged, kept_unstaged, kept_untracked;
  bool read_may_pair = false, rest_may_pair = false;
  for (const auto& c : previous.staged) {
    if (touches(c, paths))
      read_may_pair |= may_pair(c);
    else {
      rest_may_pair |= may_pair(c);
      kept_staged.push_back(c);
    }
  }
  for (const auto& c : fresh.staged) read_may_pair |= may_pair(c);
  if (read_may_pair && rest_may_pair) return false;
  for (const auto& c : previous.unstaged)
    if (!touches(c, paths)) kept_unstaged.push_back(c);
  for (const auto& c : previous.untracked)
    if (!touches(c, paths)) kept_untracked.push_back(c);

  if (!merge_rows(std::move(kept_staged), std::move(fresh.staged), snap.staged) ||
      !merge_rows(std::move(kept_unstaged), std::move(fresh.unstaged), snap.unstaged) ||
      !merge_rows(std::move(kept_untracked), std::move(fresh.untracked), snap.untracked))
    return false;

  return read_diffs_again(r, previous, paths, only, snap, progress);
}

}  // namespace

std::optional<RepoSnapshot> SnapshotReader::reload_paths(const RepoSnapshot& previous,
                                                         const std::vector<std::string>& paths,
                                                         const RelativeTimeFormatter& relative_time,
                                                         LoadProgress* progress) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock) return SnapshotReader(path_).reload(previous, relative_time, progress);
  if (paths.empty() || !previous.load_error.empty()) return reload_locked(previous, relative_time, progress);
  const auto unmoved = unmoved_since(previous, progress);
  if (!unmoved) return load_locked(relative_time, progress);
  git_repository* r = unmoved->repo;
  // The named paths' status and diffs share one long-running filter process.
  const FilterSession filter_session;
  RepoSnapshot snap;
  snap.refs_digest = unmoved->refs_digest;
  if (!read_paths_again(r, previous, paths, snap, progress)) return reload_locked(previous, relative_time, progress);
  load::keep_reference_parts(previous, relative_time, snap);
  const LoadProgress::Step step(progress, LoadStep::Remotes);
  load::read_remotes(r, snap);
  return snap;
}

}  // namespace selvane
