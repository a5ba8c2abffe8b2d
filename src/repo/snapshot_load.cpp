#include <future>
#include <string_view>

#include "repo/git_handles.h"
#include "repo/history_layout.h"
#include "repo/repository.h"
#include "repo/snapshot_parts.h"
#include "repo/text.h"

namespace selvane {

std::optional<RepoSnapshot> load_snapshot(const std::string& path, const RelativeTimeFormatter& relative_time) {
  auto repo = open_repository(path);
  if (!repo) return std::nullopt;
  git_repository* r = repo->get();

  RepoSnapshot snap;
  if (const char* workdir = git_repository_workdir(r)) {
    snap.workdir = lossy_utf8(workdir);
    // libgit2 ends the working directory with "/"; the name is the last component.
    std::string_view dir = snap.workdir;
    while (dir.ends_with('/')) dir.remove_suffix(1);
    const std::string_view name = dir.substr(dir.rfind('/') + 1);
    snap.name = name.empty() ? "repository" : std::string(name);
  }
  // The status list and the working-tree patches each walk the whole working
  // tree, and on a large tree each takes about as long as the other. The status
  // list, the staged patches and the history walk run on a helper thread with a
  // handle of their own while this thread makes the working-tree patches; the
  // caller still gets the whole snapshot at once.
  struct SideWork {
    bool status_ok = false;
    RepoSnapshot part;
    std::vector<ParsedFileDiff> staged_diffs;
  };
  auto side = std::async(std::launch::async, [&path, &relative_time] {
    SideWork work;
    if (auto own = open_repository(path)) {
      work.status_ok = load::read_status(own->get(), work.part);
      if (work.status_ok) work.staged_diffs = load::read_staged_diffs(own->get());
      load::read_history(own->get(), load::read_labels(own->get()), relative_time, work.part);
    }
    return work;
  });

  load::read_identity(r, snap);
  load::read_head(r, snap);
  std::vector<ParsedFileDiff> unstaged_diffs = load::read_unstaged_diffs(r);

  SideWork side_work = side.get();
  if (side_work.status_ok) {
    snap.staged = std::move(side_work.part.staged);
    snap.unstaged = std::move(side_work.part.unstaged);
    snap.untracked = std::move(side_work.part.untracked);
    // Counts go into the change lists, so the diffs are stored after them.
    store_file_diffs(std::move(unstaged_diffs), snap, false);
    store_file_diffs(std::move(side_work.staged_diffs), snap, true);
  }
  snap.commits = std::move(side_work.part.commits);
  load::read_branches(r, snap);
  load::read_tags(r, snap);
  load::read_stashes(r, snap);
  load::read_remotes(r, snap);

  snap.graph_lanes = layout_history(snap.commits).lane_count;
  return snap;
}

}  // namespace selvane
