// The wrappers every local operation goes through, from a click, a key or
// the dispatcher: busy check, root, target lookup, notice, reload. Without a
// root (the sample), the staging operations and commit change the snapshot in
// memory instead.
#include <chrono>
#include <cstdio>

#include "app/selvane_app.h"
#include "repo/diff/diff_digest.h"
#include "repo/diff/line_patch.h"
#include "repo/ops/local_ops.h"
#include "repo/text.h"

namespace selvane::app {

const FileChange* SelvaneApp::entry_at(uint8_t area, size_t index) const {
  const auto which = change_area(area);
  if (!which) return nullptr;
  const auto& list = snapshot.changes(*which);
  return index < list.size() ? &list[index] : nullptr;
}

namespace {
// What an operation on one row touches: its path, and the path a rename came from.
std::vector<std::string> paths_of(const FileChange& entry) {
  std::vector<std::string> paths = {entry.path};
  if (entry.old_path) paths.push_back(*entry.old_path);
  return paths;
}
}  // namespace

void SelvaneApp::stage_entry(uint8_t area, size_t index) {
  if (refuse_if_busy()) return;
  if (!repo_root) return simulate_move(area, index);
  const FileChange* entry = entry_at(area, index);
  if (entry == nullptr) return;
  const std::string path = entry->path;
  auto touched = paths_of(*entry);
  apply_result(area == 0 ? unstage_path(*repo_root, path) : stage_path(*repo_root, path), std::move(touched));
}

void SelvaneApp::stage_all_changes() {
  if (refuse_if_busy()) return;
  if (!repo_root) return simulate_stage_all();
  apply_result(stage_all(*repo_root));
}

void SelvaneApp::unstage_all_changes() {
  if (refuse_if_busy()) return;
  if (!repo_root) return simulate_unstage_all();
  apply_result(unstage_all(*repo_root));
}

void SelvaneApp::discard_entry(uint8_t area, size_t index) {
  if (refuse_if_busy() || !repo_root) return;
  const FileChange* entry = entry_at(area, index);
  if (entry == nullptr) return;
  const std::string path = entry->path;
  // Only what the snapshot showed is thrown away: a file edited since is refused.
  const FileDiff* shown = snapshot.diff_for(path, area == 0);
  const std::optional<uint64_t> digest = shown ? std::optional(diff_digest(*shown)) : std::nullopt;
  // What goes is saved first, and a large file takes a while to save: the
  // discard runs off the window's thread, the status line counting the bytes.
  start_local_job(
      "discarding " + path,
      [root = *repo_root, path, digest](LocalJob::Control& control) {
        return discard_path(root, path, digest, [&control](uint64_t bytes) { control.saved(bytes); });
      },
      [this, touched = paths_of(*entry)](const Status& done) mutable { after_discard(done, std::move(touched)); });
}

std::optional<uint64_t> SelvaneApp::shown_hunk(const std::string& path, uint8_t area, size_t hunk) const {
  const FileDiff* shown = snapshot.diff_for(path, area == 0);
  if (shown == nullptr || hunk >= shown->hunks.size()) return std::nullopt;
  return hunk_digest(*shown, hunk);
}

void SelvaneApp::stage_hunk(uint8_t area, size_t index, size_t hunk) {
  if (refuse_if_busy()) return;
  if (!repo_root) return simulate_move(area, index);  // the sample moves the whole entry
  const FileChange* entry = entry_at(area, index);
  if (entry == nullptr) return;
  const std::string path = entry->path;
  auto touched = paths_of(*entry);
  apply_result(apply_hunk(*repo_root, path, hunk, area == 0 ? HunkDirection::Unstage : HunkDirection::Stage,
                          shown_hunk(path, area, hunk)),
               std::move(touched));
}

void SelvaneApp::discard_hunk_of(uint8_t area, size_t index, size_t hunk) {
  if (refuse_if_busy() || !repo_root) return;
  const FileChange* entry = entry_at(area, index);
  if (entry == nullptr) return;
  const std::string path = entry->path;
  auto touched = paths_of(*entry);
  after_discard(discard_hunk(*repo_root, path, hunk, shown_hunk(path, area, hunk)), std::move(touched));
}

void SelvaneApp::apply_lines_of(uint8_t area, size_t index, size_t hunk, const std::vector<size_t>& positions,
                                LineAction action) {
  if (refuse_if_busy()) return;
  const FileChange* entry = entry_at(area, index);
  if (entry == nullptr) return;
  const std::string path = entry->path;
  const FileDiff* shown = snapshot.diff_for(path, area == 0);
  if (shown == nullptr) {
    notice = "no diff of " + path + " is shown";
    return;
  }
  if (Status ok = check_chosen_lines(*shown, hunk, positions); !ok) {
    notice = ok.error().outermost();
    return;
  }
  if (!repo_root) {
    if (action == LineAction::Discard) {
      notice = "discard is unavailable in the demonstration repository";
      return;
    }
    return simulate_move(area, index);  // the sample moves the whole entry, as for a hunk
  }
  auto touched = paths_of(*entry);
  const Status done = apply_lines(*repo_root, path, hunk, positions, action, shown_hunk(path, area, hunk));
  if (action == LineAction::Discard)
    after_discard(done, std::move(touched));
  else
    apply_result(done, std::move(touched));
}

void SelvaneApp::apply_picked_lines(size_t hunk, LineAction action) {
  const FileChange* entry = entry_at(selected_area, selected_index);
  const FileDiff* shown = entry ? snapshot.diff_for(entry->path, selected_area == 0) : nullptr;
  if (shown == nullptr || line_selection.path != shown->path || line_selection.area != selected_area) return;
  const std::vector<size_t> positions = positions_in_hunk(line_selection, *shown, hunk);
  if (positions.empty()) return;
  apply_lines_of(selected_area, selected_index, hunk, positions, action);
  // What was picked is done with, whatever the answer: a refusal reloads.
  if (!notice) line_selection = {};
}

void SelvaneApp::commit_from_input() {
  if (amend) return amend_from_input(1);
  if (refuse_if_busy()) return;
  if (snapshot.staged.empty() || trim(commit_input.text()).empty()) return;
  const std::string message = commit_input.text();
  if (!repo_root) {
    simulate_commit(message);
    return after_commit();
  }
  // With a template configured the box stands for git's editor, which git
  // filled from it.
  const bool edited_template = !snapshot.commit_template.empty() && snapshot.prepared_message.empty();
  start_commit(
      "committing",
      [root = *repo_root, message, edited_template](const CommitRun& run) {
        CommitRun as_edited = run;
        as_edited.edited_template = edited_template;
        return commit(root, message, as_edited);
      },
      [this](const Result<std::string>& result) { finish_commit(result); });
}

void SelvaneApp::start_commit(std::string doing, CommitCall call,
                              std::function<void(const Result<std::string>&)> then) {
  command_output.reset();
  // Hooks and signers may take minutes: git runs beside the window, which
  // names the hook it waits for and offers Cancel.
  auto outcome = std::make_shared<Result<std::string>>(std::unexpected(OpError("not run")));
  start_local_job(
      std::move(doing),
      [call = std::move(call), skip = skip_hooks, outcome](LocalJob::Control& control) -> Status {
        CommitRun run;
        run.skip_hooks = skip;
        run.cancel = control.cancel();
        run.activity = [&control](const std::string& now) { control.busy_with(now); };
        *outcome = call(run);
        if (!*outcome) return std::unexpected(outcome->error());
        return {};
      },
      [outcome, then = std::move(then)](const Status&) { then(*outcome); }, true);
}

void SelvaneApp::cancel_local_job() {
  if (local_job && local_job->cancellable()) local_job->cancel();
}

void SelvaneApp::finish_commit(const Result<std::string>& result) {
  if (!result) return show_refusal("git commit", result.error());
  notice.reset();
  skip_hooks = false;
  reload();
  after_commit();
  // The emptied box starts the next commit from what git offers for it.
  offered_message.clear();
  offer_prepared_message();
}

void SelvaneApp::after_commit() {
  amend.reset();
  commit_input.set_text("");
  // The window stays where the user is and the focus stays in the box: keys
  // typed on after a commit are more message, never the screen's commands.
  // History shows the new commit on top whenever it is opened.
  pending_discard = {};
  select_commit(0);
  history_scroll = 0;
}

// --- the sample's simulations

void SelvaneApp::simulate_move(uint8_t area, size_t index) {
  const FileChange* entry = entry_at(area, index);
  if (entry == nullptr) return;
  notice.reset();  // a simulated operation succeeds like a real one
  const SelectionMark mark = mark_selection();
  FileChange moved = *entry;
  switch (area) {
    case 0:
      snapshot.staged.erase(snapshot.staged.begin() + static_cast<ptrdiff_t>(index));
      moved.area = ChangeArea::Unstaged;
      snapshot.unstaged.push_back(std::move(moved));
      break;
    case 1:
      snapshot.unstaged.erase(snapshot.unstaged.begin() + static_cast<ptrdiff_t>(index));
      moved.area = ChangeArea::Staged;
      snapshot.staged.push_back(std::move(moved));
      break;
    case 2:
      snapshot.untracked.erase(snapshot.untracked.begin() + static_cast<ptrdiff_t>(index));
      moved.area = ChangeArea::Staged;
      moved.kind = ChangeKind::Added;
      snapshot.staged.push_back(std::move(moved));
      break;
  }
  keep_selection(mark);
}

void SelvaneApp::simulate_stage_all() {
  notice.reset();  // a simulated operation succeeds like a real one
  const SelectionMark mark = mark_selection();
  for (auto& c : snapshot.unstaged) {
    c.area = ChangeArea::Staged;
    snapshot.staged.push_back(std::move(c));
  }
  for (auto& c : snapshot.untracked) {
    c.area = ChangeArea::Staged;
    c.kind = ChangeKind::Added;
    snapshot.staged.push_back(std::move(c));
  }
  snapshot.unstaged.clear();
  snapshot.untracked.clear();
  keep_selection(mark);
}

void SelvaneApp::simulate_unstage_all() {
  notice.reset();  // a simulated operation succeeds like a real one
  const SelectionMark mark = mark_selection();
  for (auto& c : snapshot.staged) {
    c.area = ChangeArea::Unstaged;
    snapshot.unstaged.push_back(std::move(c));
  }
  snapshot.staged.clear();
  keep_selection(mark);
}

void SelvaneApp::simulate_commit(const std::string& message) {
  notice.reset();  // a simulated operation succeeds like a real one
  const SelectionMark mark = mark_selection();
  CommitSummary row;
  char id[16];
  std::snprintf(id, sizeof id, "%07llx", 0xa10ULL + 503ULL * static_cast<unsigned long long>(snapshot.commits.size()));
  row.id = id;
  const auto lf = message.find('\n');
  row.summary = message.substr(0, lf);
  row.body = lf == std::string::npos ? std::string() : std::string(trim(std::string_view(message).substr(lf + 1)));
  row.author_name = snapshot.user_name;
  row.author_email = snapshot.user_email;
  row.relative_time = "just now";
  row.time =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  row.author_time = row.time;
  if (!snapshot.commits.empty()) row.parents.push_back(snapshot.commits.front().id);
  row.labels = {{"HEAD", RefLabelKind::Head}, {snapshot.head_label, RefLabelKind::Branch}};
  row.files = std::move(snapshot.staged);
  snapshot.staged.clear();
  if (!snapshot.commits.empty()) {
    auto& old = snapshot.commits.front().labels;
    std::erase_if(
        old, [&](const RefLabel& l) { return std::find(row.labels.begin(), row.labels.end(), l) != row.labels.end(); });
  }
  snapshot.commits.insert(snapshot.commits.begin(), std::move(row));
  history_layout = layout_history(snapshot.commits);
  snapshot.graph_lanes = history_layout.lane_count;
  keep_selection(mark);
}

}  // namespace selvane::app
