// The selected file's diff, read when it is shown: a load that listed an area
// by name only (too many files to read them all) leaves each file's diff to
// be read the first turn the file is selected; a file too large to read at
// load is read, when the user asks, with a higher bound and off the window's
// thread (some tenths of a second for tens of megabytes).
#include <chrono>

#include "app/selvane_app.h"
#include "repo/diff/diff_collect.h"

namespace selvane::app {

struct SelvaneApp::LargeDiffRead {
  std::future<Result<std::optional<ParsedFileDiff>>> result;
};

void SelvaneApp::read_shown_diff() {
  collect_large_diff();
  const auto area = change_area(selected_area);
  if (!repo_root || !area) return;
  std::vector<FileChange>& list = snapshot.changes(*area);
  if (selected_index >= list.size()) return;
  FileChange& entry = list[selected_index];
  DiffKey key{entry.path, selected_area == 0};
  if (const auto known = snapshot.diffs.find(key); known != snapshot.diffs.end()) {
    if (known->second.unshown_size != 0 && large_diffs_shown.contains(key)) start_large_diff(entry.kind, key);
    return;
  }
  if (!snapshot.diffs_when_shown[selected_area]) return;
  // Once per file and snapshot: a file with no diff (or one that cannot be
  // read) is not read again every turn.
  if (shown_diff_tried && shown_diff_tried->first == snapshot_generation && shown_diff_tried->second == key) return;
  shown_diff_tried = {snapshot_generation, key};
  auto read = read_file_diff(*repo_root, key, entry.kind);
  if (!read) {
    notice = read.error().full_text();
    return;
  }
  if (*read && store_file_diff(std::move(**read), snapshot, key.second)) ++diff_revision;
}

void SelvaneApp::show_large_diff() {
  const auto area = change_area(selected_area);
  if (!area || selected_index >= snapshot.changes(*area).size()) return;
  large_diffs_shown.insert(DiffKey{snapshot.changes(*area)[selected_index].path, selected_area == 0});
  read_shown_diff();
}

bool SelvaneApp::large_diff_pending(const DiffKey& key) const {
  return large_diff_read && large_diff_tried && large_diff_tried->second == key;
}

void SelvaneApp::start_large_diff(ChangeKind kind, const DiffKey& key) {
  // One at a time; another file asked for meanwhile starts when this ends.
  if (large_diff_read || !repo_root) return;
  // Once per file and snapshot: a file still too large stays as it is.
  if (large_diff_tried && large_diff_tried->first == snapshot_generation && large_diff_tried->second == key) return;
  large_diff_tried = {snapshot_generation, key};
  large_diff_read = std::make_shared<LargeDiffRead>(std::async(std::launch::async, [root = *repo_root, key, kind] {
    return read_file_diff(root, key, kind, kLargestShownOnRequest);
  }));
}

void SelvaneApp::collect_large_diff() {
  using namespace std::chrono_literals;
  if (!large_diff_read || large_diff_read->result.wait_for(0s) != std::future_status::ready) return;
  auto read = large_diff_read->result.get();
  large_diff_read.reset();
  // The read in flight is always the last one started (large_diff_tried). A
  // newer picture of the repository came meanwhile: its own read follows.
  if (large_diff_tried->first != snapshot_generation) return;
  if (!read) {
    notice = read.error().full_text();
    return;
  }
  if (*read && store_file_diff(std::move(**read), snapshot, large_diff_tried->second.second)) ++diff_revision;
}

}  // namespace selvane::app
