#include <ctime>
#include <functional>
#include <future>
#include <string_view>

#include "repo/prepared_message.h"
#include "repo/disk_stamp.h"
#include "repo/git_handles.h"
#include "repo/history_layout.h"
#include "repo/refs_digest.h"
#include "repo/repository.h"
#include "repo/snapshot_parts.h"
#include "repo/text.h"

namespace selvane {

namespace {

std::string name_of_workdir(std::string_view dir) {
  // libgit2 ends the working directory with "/"; the name is the last component.
  while (dir.ends_with('/')) dir.remove_suffix(1);
  const std::string_view name = dir.substr(dir.rfind('/') + 1);
  return name.empty() ? "repository" : std::string(name);
}

// The working state (identity, head label, change lists, both sides' diffs),
// with `also` run beside the status list on the helper thread and its own
// handle. The status list and the working-tree patches each walk the whole
// working tree, and on a large tree each takes about as long as the other: the
// status list and the staged patches run on the helper thread while this
// thread makes the working-tree patches.
void read_working_state(const std::string& path, git_repository* r, RepoSnapshot& snap,
                        const std::function<void(git_repository*, RepoSnapshot&)>& also) {
  if (const char* workdir = git_repository_workdir(r)) {
    snap.workdir = lossy_utf8(workdir);
    snap.name = name_of_workdir(snap.workdir);
  }
  // Before the status is read: a change while it is read shows up next time.
  snap.index_stamp = index_stamp(r);
  struct SideWork {
    bool status_ok = false;
    RepoSnapshot part;
    std::vector<ParsedFileDiff> staged_diffs;
  };
  auto side = std::async(std::launch::async, [&path, &also] {
    SideWork work;
    if (auto own = open_repository(path)) {
      work.status_ok = load::read_status(own->get(), work.part);
      if (work.status_ok) work.staged_diffs = load::read_staged_diffs(own->get());
      if (also) also(own->get(), work.part);
    }
    return work;
  });

  load::read_identity(r, snap);
  load::read_head(r, snap);
  snap.prepared_message = prepared_commit_message(r);
  std::vector<ParsedFileDiff> unstaged_diffs = load::read_unstaged_diffs(r);

  SideWork side_work = side.get();
  if (side_work.status_ok) {
    snap.staged = std::move(side_work.part.staged);
    snap.unstaged = std::move(side_work.part.unstaged);
    snap.untracked = std::move(side_work.part.untracked);
    // Counts go into the change lists, so the diffs are stored after them.
    store_file_diffs(std::move(unstaged_diffs), snap, false);
    store_file_diffs(std::move(side_work.staged_diffs), snap, true);
  } else {
    // Only now is the index read for its own sake: it costs as much as a
    // status on a large tree, and a status that succeeded has read it.
    std::string why = load::read_index_problem(r);
    if (why.empty() && snap.load_error.empty()) why = "the working tree's status could not be read";
    if (!why.empty()) snap.load_error += (snap.load_error.empty() ? "" : "; ") + why;
  }
  snap.commits = std::move(side_work.part.commits);
}

}  // namespace

std::optional<RepoSnapshot> load_snapshot(const std::string& path, const RelativeTimeFormatter& relative_time) {
  auto repo = open_repository(path);
  if (!repo) return std::nullopt;
  git_repository* r = repo->get();

  RepoSnapshot snap;
  // Before anything else reads the references: see read_problems.
  snap.load_error = load::read_problems(r);
  // Taken first: references that move during the load make the next reload a
  // full one, never one that keeps parts older than the digest says.
  snap.refs_digest = refs_digest(r);
  read_working_state(path, r, snap, [&relative_time](git_repository* own, RepoSnapshot& part) {
    load::read_history(own, load::read_labels(own), relative_time, part);
  });
  load::read_branches(r, snap);
  load::read_tags(r, snap);
  load::read_stashes(r, snap);
  load::read_remotes(r, snap);

  snap.graph_lanes = layout_history(snap.commits).lane_count;
  return snap;
}

std::optional<RepoSnapshot> reload_snapshot(const std::string& path, const RepoSnapshot& previous,
                                            const RelativeTimeFormatter& relative_time) {
  auto repo = open_repository(path);
  if (!repo) return std::nullopt;
  git_repository* r = repo->get();
  std::string load_error = load::read_problems(r);
  const uint64_t digest = refs_digest(r);
  if (digest == 0 || digest != previous.refs_digest) return load_snapshot(path, relative_time);

  RepoSnapshot snap;
  snap.refs_digest = digest;
  snap.load_error = std::move(load_error);
  read_working_state(path, r, snap, {});
  snap.commits = previous.commits;
  if (relative_time) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (auto& c : snap.commits) c.relative_time = relative_time(load::age_seconds(now, c.time));
  }
  snap.branches = previous.branches;
  snap.tags = previous.tags;
  snap.stashes = previous.stashes;
  snap.remotes = previous.remotes;
  snap.graph_lanes = previous.graph_lanes;
  return snap;
}

}  // namespace selvane
