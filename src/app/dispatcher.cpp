#include "app/dispatcher.h"

#include "app/messages.h"
#include "repo/line_patch.h"
#include "repo/local_ops.h"
#include "repo/text.h"

namespace selvane::app {
namespace {

constexpr int kChange = 1;
constexpr int kNavigation = 2;

std::optional<size_t> index_of(const std::vector<FileChange>& list, const std::string& path) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].path == path) return i;
  return std::nullopt;
}

// The unstaged entry with that path, else the untracked one.
std::optional<std::pair<uint8_t, size_t>> worktree_entry(const RepoSnapshot& s, const std::string& path) {
  if (auto i = index_of(s.unstaged, path)) return std::pair<uint8_t, size_t>{1, *i};
  if (auto i = index_of(s.untracked, path)) return std::pair<uint8_t, size_t>{2, *i};
  return std::nullopt;
}

constexpr const char* kOutsideHistory = "commit is outside the current history window";

// Shows the History screen with the commit `id` selected; false when the
// history window does not hold it.
bool show_commit(SelvaneApp& app, const std::string& id) {
  const auto& rows = app.snapshot.commits;
  auto it = std::find_if(rows.begin(), rows.end(), [&](const CommitSummary& c) { return c.id == id; });
  if (it == rows.end()) return false;
  app.set_screen(Screen::History);
  app.select_commit(static_cast<size_t>(it - rows.begin()));
  return true;
}

// StageLines, UnstageLines, DiscardLines: the entry on their side, and the
// line list read, before anything is asked of the repository.
template <class T>
DispatchResult run_lines(SelvaneApp& app, const T& o, LineAction action) {
  std::optional<std::pair<uint8_t, size_t>> entry;
  if (action == LineAction::Unstage) {
    if (auto i = index_of(app.snapshot.staged, o.path)) entry = std::pair<uint8_t, size_t>{0, *i};
  } else {
    entry = worktree_entry(app.snapshot, o.path);
  }
  if (!entry)
    return DispatchResult::failed(action == LineAction::Unstage ? "file is no longer staged"
                                                                : "file has no worktree changes");
  auto positions = parse_line_list(o.lines);
  if (!positions) return DispatchResult::failed(positions.error().outermost());
  app.apply_lines_of(entry->first, entry->second, static_cast<size_t>(o.hunk), *positions, action);
  return DispatchResult::handled();
}

// Runs one operation whose category already matched; a failed check answers
// with its message before anything changes.
DispatchResult run(SelvaneApp& app, const SelvaneOperation& operation) {
  using R = DispatchResult;
  return std::visit(
      [&](const auto& o) -> R {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, op::ShowChanges>) {
          app.set_screen(Screen::Changes);
        } else if constexpr (std::is_same_v<T, op::ShowHistory>) {
          app.set_screen(Screen::History);
        } else if constexpr (std::is_same_v<T, op::ShowBranches>) {
          app.set_screen(Screen::Branches);
        } else if constexpr (std::is_same_v<T, op::Refresh>) {
          if (!app.is_real_repository()) return R::failed("refreshing requires a real repository");
          app.refresh();
        } else if constexpr (std::is_same_v<T, op::UndoDiscard>) {
          if (!app.is_real_repository()) return R::failed("undoing a discard requires a real repository");
          app.undo_discard();
        } else if constexpr (std::is_same_v<T, op::OpenChange>) {
          const auto area = area_named(o.area);
          if (!area) return R::failed("unknown change area");
          auto index = index_of(app.snapshot.changes(*area), o.path);
          if (!index) return R::failed("changed file no longer exists");
          app.set_screen(Screen::Changes);
          app.select_change(*area, *index);
        } else if constexpr (std::is_same_v<T, op::OpenCommit>) {
          if (!show_commit(app, o.id)) return R::failed(kOutsideHistory);
        } else if constexpr (std::is_same_v<T, op::OpenCommitFile>) {
          if (!show_commit(app, o.id)) return R::failed(kOutsideHistory);
          app.sync_commit_view();
          const auto& files = app.commit_view.files;
          auto file = std::find_if(files.begin(), files.end(), [&](const FileChange& f) { return f.path == o.path; });
          if (file == files.end()) return R::failed("the commit does not change " + o.path);
          if (!app.open_commit_file(static_cast<size_t>(file - files.begin())))
            return R::failed(app.notice.value_or("the diff could not be read"));
        } else if constexpr (std::is_same_v<T, op::StageAll>) {
          app.stage_all_changes();
        } else if constexpr (std::is_same_v<T, op::UnstageAll>) {
          app.unstage_all_changes();
        } else if constexpr (std::is_same_v<T, op::StageFile>) {
          auto entry = worktree_entry(app.snapshot, o.path);
          if (!entry) return R::failed("file is no longer unstaged");
          app.stage_entry(entry->first, entry->second);
        } else if constexpr (std::is_same_v<T, op::UnstageFile>) {
          auto index = index_of(app.snapshot.staged, o.path);
          if (!index) return R::failed("file is no longer staged");
          app.stage_entry(0, *index);
        } else if constexpr (std::is_same_v<T, op::DiscardFile>) {
          auto entry = worktree_entry(app.snapshot, o.path);
          if (!entry) return R::failed("file has no worktree changes");
          if (!app.is_real_repository()) return R::failed("discard is unavailable in the demonstration repository");
          app.discard_entry(entry->first, entry->second);
        } else if constexpr (std::is_same_v<T, op::Commit>) {
          if (app.snapshot.staged.empty()) return R::failed("there are no staged changes to commit");
          if (trim(o.message).empty()) return R::failed("commit message cannot be empty");
          app.commit_input.set_text(o.message);
          app.commit_from_input();
        } else if constexpr (std::is_same_v<T, op::AmendCommit>) {
          if (trim(o.message).empty()) return R::failed("commit message cannot be empty");
          app.amend_by_request(o.message, o.rewrite_pushed);
        } else if constexpr (std::is_same_v<T, op::CreateBranch>) {
          if (trim(o.name).empty()) return R::failed("branch name cannot be empty");
          if (!app.is_real_repository()) return R::failed("branch creation requires a real repository");
          app.branch_input.set_text(o.name);
          app.create_branch_from_input();
        } else if constexpr (std::is_same_v<T, op::CheckoutBranch>) {
          app.reference_operation(RefOp::Checkout, o.name);
        } else if constexpr (std::is_same_v<T, op::DeleteBranch>) {
          app.reference_operation(o.force ? RefOp::ForceDelete : RefOp::Delete, o.name);
        } else if constexpr (std::is_same_v<T, op::ApplyStash>) {
          app.reference_operation(RefOp::ApplyStash, "", static_cast<size_t>(o.index));
        } else if constexpr (std::is_same_v<T, op::StageLines>) {
          return run_lines(app, o, LineAction::Stage);
        } else if constexpr (std::is_same_v<T, op::UnstageLines>) {
          return run_lines(app, o, LineAction::Unstage);
        } else if constexpr (std::is_same_v<T, op::DiscardLines>) {
          return run_lines(app, o, LineAction::Discard);
        } else if constexpr (std::is_same_v<T, op::SaveStash>) {
          if (!app.is_real_repository()) return R::failed("stashing requires a real repository");
          auto saved = save_stash(*app.repo_root, o.message);
          if (!saved) return R::failed(saved.error().outermost());
          app.notice.reset();
          app.reload();
        }
        return R::handled();
      },
      operation);
}

}  // namespace

DispatchResult dispatch_operation(SelvaneApp& app, int category, std::string_view action_name,
                                  std::string_view payload) {
  if (action_name != kOperationPayloadType) return {};
  // Refused before the payload is even read: nothing may change while a
  // remote operation runs.
  if (category == kChange && app.remote_op) {
    app.notice = text_of(kRemoteBusy);
    return DispatchResult::failed(*app.notice);
  }
  auto operation = operation_from_json(payload);
  if (!operation) return DispatchResult::failed(operation.error());
  const OperationCategory kind = category_of(*operation);
  const bool change_ok = category == kChange && kind != OperationCategory::View;
  const bool navigation_ok = category == kNavigation && kind == OperationCategory::View;
  if (!change_ok && !navigation_ok) return DispatchResult::failed("operation kind does not match Git operation");
  if (kind == OperationCategory::Remote)
    return DispatchResult::failed("remote operations require lifecycle-aware action dispatch");

  DispatchResult result = run(app, *operation);
  if (result.kind == DispatchResult::Failed || category != kChange) return result;
  if (app.notice) return DispatchResult::failed(*app.notice);
  return DispatchResult::handled();
}

DispatchResult dispatch_with_lifecycle(SelvaneApp& app, int category, std::string_view action_name,
                                       std::string_view payload, const std::optional<ActionId>& action_id) {
  if (action_name != kOperationPayloadType) return {};
  if (category == kChange) {
    if (auto operation = operation_from_json(payload)) {
      std::optional<std::pair<remote::RemoteKind, std::string>> remote_request;
      if (auto* f = std::get_if<op::Fetch>(&*operation)) remote_request = {remote::RemoteKind::Fetch, f->remote};
      if (auto* p = std::get_if<op::Pull>(&*operation)) remote_request = {remote::RemoteKind::Pull, p->remote};
      if (auto* p = std::get_if<op::Push>(&*operation)) remote_request = {remote::RemoteKind::Push, p->remote};
      if (remote_request) {
        auto started = app.start_remote_operation(remote_request->first, remote_request->second, action_id);
        if (!started) return DispatchResult::failed(started.error());
        return DispatchResult::handled();
      }
    }
  }
  return dispatch_operation(app, category, action_name, payload);
}

}  // namespace selvane::app
