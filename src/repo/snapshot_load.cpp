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
  load::read_identity(r, snap);
  load::read_head(r, snap);
  load::read_changes(r, snap);
  const load::LabelMap labels = load::read_labels(r);
  load::read_history(r, labels, relative_time, snap);
  load::read_branches(r, snap);
  load::read_tags(r, snap);
  load::read_stashes(r, snap);
  load::read_remotes(r, snap);

  snap.graph_lanes = layout_history(snap.commits).lane_count;
  return snap;
}

}  // namespace selvane
