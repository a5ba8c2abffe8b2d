// The selected commit's changed files and the diff of the one opened: read
// from the repository when the selection reaches a commit (bounded by the
// commit reader), from the sample's own tables without one.
#include "app/selvane_app.h"
#include "repo/diff/commit_diff.h"
#include "sample/sample_commit_diffs.h"

namespace selvane::app {

void SelvaneApp::sync_commit_view() {
  const bool any = selected_commit < snapshot.commits.size();
  const std::string id = any ? snapshot.commits[selected_commit].id : std::string();
  if (id == commit_view.id) return;
  commit_view = CommitView{};
  commit_view.id = id;
  if (!any) return;
  if (!repo_root) {
    commit_view.files = snapshot.commits[selected_commit].files;
    return;
  }
  signatures.want(*repo_root, id);
  auto changes = commit_changes(*repo_root, id);
  if (!changes) {
    commit_view.error = changes.error().outermost();
    return;
  }
  commit_view.files = std::move(changes->files);
  commit_view.more = changes->more;
}

bool SelvaneApp::open_commit_file(size_t index) {
  sync_commit_view();
  if (index >= commit_view.files.size()) return false;
  const FileChange& file = commit_view.files[index];
  std::optional<FileDiff> diff;
  if (repo_root) {
    auto read = commit_file_diff(*repo_root, commit_view.id, file);
    if (!read) {
      notice = read.error().full_text();
      return false;
    }
    diff = std::move(*read);
  } else {
    diff = sample::commit_file_diff(commit_view.id, file.path);
    if (!diff) {
      notice = "the sample has no diff of " + file.path;
      return false;
    }
  }
  commit_view.open_file = index;
  commit_view.diff = std::move(diff);
  commit_view.diff_scroll = 0;
  return true;
}

void SelvaneApp::close_commit_file() {
  commit_view.open_file.reset();
  commit_view.diff.reset();
  commit_view.diff_scroll = 0;
}

}  // namespace selvane::app
