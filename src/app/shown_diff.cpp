// The selected file's diff, read when it is shown: a load that listed an area
// by name only (too many files to read them all) leaves each file's diff to
// be read the first turn the file is selected.
#include "app/selvane_app.h"
#include "repo/diff_collect.h"

namespace selvane::app {

void SelvaneApp::read_shown_diff() {
  const auto area = change_area(selected_area);
  if (!repo_root || !area || !snapshot.diffs_when_shown[selected_area]) return;
  std::vector<FileChange>& list = snapshot.changes(*area);
  if (selected_index >= list.size()) return;
  FileChange& entry = list[selected_index];
  DiffKey key{entry.path, selected_area == 0};
  if (snapshot.diffs.contains(key)) return;
  // Once per file and snapshot: a file with no diff (or one that cannot be
  // read) is not read again every turn.
  if (shown_diff_tried && shown_diff_tried->first == snapshot_generation && shown_diff_tried->second == key) return;
  shown_diff_tried = {snapshot_generation, key};
  auto read = read_file_diff(*repo_root, key, entry.kind);
  if (!read) {
    notice = read.error().full_text();
    return;
  }
  if (!*read) return;
  entry.added = (*read)->added;
  entry.removed = (*read)->removed;
  snapshot.diffs.emplace(std::move(key), std::move((*read)->diff));
}

}  // namespace selvane::app
