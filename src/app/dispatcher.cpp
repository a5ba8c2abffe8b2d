/*
 * Turns an automation payload into a typed operation, checks its kind against the caller's
 * category, then runs it through Run. Run's overloads look paths and commits up in the current
 * snapshot before calling the same SelvaneApp wrappers the window uses. A failed check answers
 * with a message before anything changes. For change operations, a notice the app holds after the
 * run counts as failure, and a refusal shown whole in command_output answers with its full text.
 * dispatch_with_lifecycle starts Fetch, Pull and Push as remote operations and hands everything
 * else to dispatch_operation.
 */
#include "app/dispatcher.h"

#include "app/messages.h"
#include "repo/diff/line_patch.h"
#include "repo/ops/local_ops.h"
#include "repo/text.h"

namespace selvane::app {
namespace {

// The category numbers callers pass: change operations must arrive as 1 and view operations as 2.
constexpr int kChange = 1;
constexpr int kNavigation = 2;

// Linear scan; the first entry whose path is exactly equal wins, nullopt when none.
std::optional<size_t> index_of(const std::vector<FileChange>& list, const std::string& path) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].path == path) return i;
  return std::nullopt;
}

// The unstaged entry with that path, else the untracked one.
std::optional<std::pair<uint8_t, size_t>> worktree_entry(const RepoSnapshot& s, const std::string& path) {
  // The area codes handed to the app's entry methods: 1 unstaged, 2 untracked; 0 is used below for
  // staged.
  if (auto i = index_of(s.unstaged, path)) return std::pair<uint8_t, size_t>{1, *i};
  if (auto i = index_of(s.untracked, path)) return std::pair<uint8_t, size_t>{2, *i};
  return std::nullopt;
}

constexpr const char* kOutsideHistory = "commit is outside the current history window";
constexpr const char* kRemoteElsewhere = "remote operations require lifecycle-aware action dispatch";

// Shows the History screen with the commit `id` selected; false when the
// history window does not hold it.
bool show_commit(SelvaneApp& app, const std::string& id) {
  const auto& rows = app.snapshot.commits;
  auto it = std::find_if(rows.begin(), rows.end(), [&](const CommitSummary& c) { return c.id == id; });
  // Only the loaded history window is searched, so an older commit fails with kOutsideHistory.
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
  // Unstaging picks from the staged list; staging and discarding pick from the worktree, unstaged
  // before untracked.
  if (action == LineAction::Unstage) {
    if (auto i = index_of(app.snapshot.staged, o.path)) entry = std::pair<uint8_t, size_t>{0, *i};
  } else {
    entry = worktree_entry(app.snapshot, o.path);
  }
  if (!entry)
    return DispatchResult::failed(action == LineAction::Unstage ? "file is no longer staged"
                                                                : "file has no worktree changes");
  // Parsed before any change, so a malformed line list leaves the repository untouched.
  auto positions = parse_line_list(o.lines);
  if (!positions) return DispatchResult::failed(positions.error().outermost());
  app.apply_lines_of(entry->first, entry->second, static_cast<size_t>(o.hunk), *positions, action);
  return DispatchResult::handled();
}

// Runs one operation whose category already matched, one overload per
// operation; a failed check answers with its message before anything changes.
struct Run {
  using R = DispatchResult;
  SelvaneApp& app;

  // A script's commit answers with its outcome (git's refusal whole), so it
  // waits for git; the window's own commits run beside it instead.
  R committed() const {
    // Waits without limit for whatever local job the operation started, so its outcome, and any
    // notice it sets, is in place when dispatch_operation reads app.notice.
    app.settle_local_job(LoadJob::Clock::duration::max());
    return R::handled();
  }

  R operator()(const op::ShowChanges&) const { return shown(Screen::Changes); }
  R operator()(const op::ShowHistory&) const { return shown(Screen::History); }
  R operator()(const op::ShowBranches&) const { return shown(Screen::Branches); }
  R operator()(const op::Refresh&) const {
    if (!app.is_real_repository()) return R::failed("refreshing requires a real repository");
    app.refresh();
    return R::handled();
  }
  R operator()(const op::UndoDiscard&) const {
    if (!app.is_real_repository()) return R::failed("undoing a discard requires a real repository");
    app.undo_discard();
    return R::handled();
  }
  R operator()(const op::OpenChange& o) const {
    const auto area = area_named(o.area);
    if (!area) return R::failed("unknown change area");
    // The path is looked up anew in the current snapshot, so a file that stopped changing since
    // the caller saw it fails here.
    auto index = index_of(app.snapshot.changes(*area), o.path);
    if (!index) return R::failed("changed file no longer exists");
    app.set_screen(Screen::Changes);
    app.select_change(*area, *index);
    return R::handled();
  }
  R operator()(const op::OpenCommit& o) const {
    if (!show_commit(app, o.id)) return R::failed(kOutsideHistory);
    return R::handled();
  }
  R operator()(const op::OpenCommitFile& o) const {
    if (!show_commit(app, o.id)) return R::failed(kOutsideHistory);
    // The commit's file list is read now rather than on a later selection sync, so the path can be
    // checked against it.
    app.sync_commit_view();
    const auto& files = app.commit_view.files;
    auto file = std::find_if(files.begin(), files.end(), [&](const FileChange& f) { return f.path == o.path; });
    if (file == files.end()) return R::failed("the commit does not change " + o.path);
    if (!app.open_commit_file(static_cast<size_t>(file - files.begin())))
      return R::failed(app.notice.value_or("the diff could not be read"));
    return R::handled();
  }
  R operator()(const op::StageAll&) const {
    app.stage_all_changes();
    return R::handled();
  }
  R operator()(const op::UnstageAll&) const {
    app.unstage_all_changes();
    return R::handled();
  }
  R operator()(const op::StageFile& o) const {
    auto entry = worktree_entry(app.snapshot, o.path);
    if (!entry) return R::failed("file is no longer unstaged");
    app.stage_entry(entry->first, entry->second);
    return R::handled();
  }
  R operator()(const op::UnstageFile& o) const {
    auto index = index_of(app.snapshot.staged, o.path);
    if (!index) return R::failed("file is no longer staged");
    // UnstageFile goes through stage_entry with area 0, the staged list.
    app.stage_entry(0, *index);
    return R::handled();
  }
  R operator()(const op::DiscardFile& o) const {
    auto entry = worktree_entry(app.snapshot, o.path);
    if (!entry) return R::failed("file has no worktree changes");
    // The entry is checked before the repository kind, so a vanished file reports that first, even
    // in the demonstration repository.
    if (!app.is_real_repository()) return R::failed("discard is unavailable in the demonstration repository");
    app.discard_entry(entry->first, entry->second);
    return R::handled();
  }
  R operator()(const op::Commit& o) const {
    // Checked against the snapshot before the input is touched; the message is put in the commit
    // input so commit_from_input runs exactly as from the window.
    if (app.snapshot.staged.empty()) return R::failed("there are no staged changes to commit");
    if (trim(o.message).empty()) return R::failed("commit message cannot be empty");
    app.commit_input.set_text(o.message);
    app.commit_from_input();
    return committed();
  }
  R operator()(const op::AmendCommit& o) const {
    // No staged-change check here, unlike Commit.
    if (trim(o.message).empty()) return R::failed("commit message cannot be empty");
    app.amend_by_request(o.message, o.rewrite_pushed);
    return committed();
  }
  R operator()(const op::CreateBranch& o) const {
    if (trim(o.name).empty()) return R::failed("branch name cannot be empty");
    if (!app.is_real_repository()) return R::failed("branch creation requires a real repository");
    app.branch_input.set_text(o.name);
    app.create_branch_from_input();
    return R::handled();
  }
  // A script's checkout answers once git has ended, as its commit does.
  R operator()(const op::CheckoutBranch& o) const {
    app.reference_operation(RefOp::Checkout, o.name);
    return committed();
  }
  R operator()(const op::DeleteBranch& o) const {
    return referenced(o.force ? RefOp::ForceDelete : RefOp::Delete, o.name);
  }
  R operator()(const op::ApplyStash& o) const {
    // Stashes are addressed by index, so the name is left empty.
    return referenced(RefOp::ApplyStash, "", static_cast<size_t>(o.index));
  }
  R operator()(const op::SaveStash& o) const {
    if (!app.is_real_repository()) return R::failed("stashing requires a real repository");
    // Runs save_stash directly on this thread, then clears any notice and reloads so the snapshot
    // reflects the stash.
    auto saved = save_stash(*app.repo_root, o.message);
    if (!saved) return R::failed(saved.error().outermost());
    app.notice.reset();
    app.reload();
    return R::handled();
  }
  R operator()(const op::StageLines& o) const { return run_lines(app, o, LineAction::Stage); }
  R operator()(const op::UnstageLines& o) const { return run_lines(app, o, LineAction::Unstage); }
  R operator()(const op::DiscardLines& o) const { return run_lines(app, o, LineAction::Discard); }
  // Remote operations start on the worker (dispatch_with_lifecycle) and are
  // refused before they reach here.
  R operator()(const op::Fetch&) const { return R::failed(kRemoteElsewhere); }
  R operator()(const op::Pull&) const { return R::failed(kRemoteElsewhere); }
  R operator()(const op::Push&) const { return R::failed(kRemoteElsewhere); }

 private:
  // Screen switches need no check and always succeed.
  R shown(Screen screen) const {
    app.set_screen(screen);
    return R::handled();
  }
  R referenced(RefOp what, const std::string& name, size_t index = 0) const {
    app.reference_operation(what, name, index);
    return R::handled();
  }
};

}  // namespace

DispatchResult dispatch_operation(SelvaneApp& app, int category, std::string_view action_name,
                                  std::string_view payload) {
  // Any other action name leaves the default result, NotHandled.
  if (action_name != kOperationPayloadType) return {};
  // Refused before the payload is even read: nothing may change while a
  // remote operation runs.
  if (category == kChange && app.remote_op) {
    // The notice is set as well, so the window shows the same refusal.
    app.notice = text_of(kRemoteBusy);
    return DispatchResult::failed(*app.notice);
  }
  auto operation = operation_from_json(payload);
  if (!operation) return DispatchResult::failed(operation.error());
  const OperationCategory kind = category_of(*operation);
  // Category 1 takes every non-view kind and 2 only view kinds; any other category number matches
  // neither and fails.
  const bool change_ok = category == kChange && kind != OperationCategory::View;
  const bool navigation_ok = category == kNavigation && kind == OperationCategory::View;
  if (!change_ok && !navigation_ok) return DispatchResult::failed("operation kind does not match Git operation");
  // Remote operations are started only through dispatch_with_lifecycle; here they are refused.
  if (kind == OperationCategory::Remote) return DispatchResult::failed(kRemoteElsewhere);

  DispatchResult result = std::visit(Run{app}, *operation);
  // Navigation results pass through as Run gave them; only change operations also consult the
  // notice the wrappers may have set.
  if (result.kind == DispatchResult::Failed || category != kChange) return result;
  if (app.notice) {
    // A refusal the window shows whole (a hook's report) is the whole error.
    if (app.command_output && app.command_output->notice == *app.notice)
      return DispatchResult::failed(app.command_output->text);
    return DispatchResult::failed(*app.notice);
  }
  return DispatchResult::handled();
}

DispatchResult dispatch_with_lifecycle(SelvaneApp& app, int category, std::string_view action_name,
                                       std::string_view payload, const std::optional<ActionId>& action_id) {
  if (action_name != kOperationPayloadType) return {};
  if (category == kChange) {
    // A payload that fails to parse here falls through, so dispatch_operation reports the parse
    // error.
    if (auto operation = operation_from_json(payload)) {
      std::optional<std::pair<remote::RemoteKind, std::string>> remote_request;
      if (auto* f = std::get_if<op::Fetch>(&*operation)) remote_request = {remote::RemoteKind::Fetch, f->remote};
      if (auto* p = std::get_if<op::Pull>(&*operation)) remote_request = {remote::RemoteKind::Pull, p->remote};
      if (auto* p = std::get_if<op::Push>(&*operation)) remote_request = {remote::RemoteKind::Push, p->remote};
      if (remote_request) {
        // Handled means only that the operation started; its completion is tracked under
        // action_id.
        auto started = app.start_remote_operation(remote_request->first, remote_request->second, action_id);
        if (!started) return DispatchResult::failed(started.error());
        return DispatchResult::handled();
      }
    }
  }
  return dispatch_operation(app, category, action_name, payload);
}

}  // namespace selvane::app
