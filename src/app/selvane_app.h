#pragma once
// SelvaneApp: the one object the toolkit drives. It holds the repository root,
// the snapshot with its history layout, the view settings, screen, focus,
// selections, the notice and the running remote operation, and every local
// operation goes through one of its wrappers.

#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/amend_state.h"
#include "app/command_output.h"
#include "app/commit_view.h"
#include "app/signature_checks.h"
#include "app/line_selection.h"
#include "app/local_job.h"
#include "app/selection_keeping.h"
#include "app/snapshot_loads.h"
#include "app/view_settings.h"
#include "remote/remote_worker.h"
#include "repo/history/history_layout.h"
#include "repo/ops/local_ops.h"
#include "repo/snapshot.h"
#include "toolkit/a11y.h"
#include "toolkit/flap.h"
#include "toolkit/persist.h"
#include "toolkit/text_input.h"

namespace selvane {
// Declared only: its header brings libgit2's into every view.
struct DiscardRecord;
}  // namespace selvane

namespace selvane::app {

enum class Screen : uint8_t { Changes = 0, History = 1, Branches = 2 };
enum class Input : uint8_t { CommitMessage = 0, BranchName = 1, RepositoryPath = 2, StashMessage = 3, None = 255 };
enum class RemoteButton : uint8_t { Fetch = 0, Pull = 1, Push = 2, None = 255 };

// A branch whose deletion would lose commits waits for a second, separate
// press on its ✕, once the question (with the count) has been painted.
struct PendingBranchDelete {
  std::string branch;
  size_t lost = 0;
  bool shown = false;
};

// The Stashes card's form, while it is open: the message is stash_input.
struct StashForm {
  // As `git stash push -u`; off unless the user turns it on.
  bool include_untracked = false;
};

// A pending discard confirmation: the whole file, one hunk, or the picked
// lines of one hunk (Lines: any change to the picked lines drops it). It confirms
// only what it asked about: the file's path and the digest of the diff (or
// hunk) shown when it was asked, and only once the question has been drawn.
struct PendingDiscard {
  enum Kind : uint8_t { WholeFile = 0, Hunk = 1, None = 2, Lines = 3 } kind = None;
  size_t hunk = 0;
  std::string path;
  uint64_t digest = 0;
  bool shown = false;  // the confirming state has been painted
  bool operator==(const PendingDiscard&) const = default;
};

using ActionId = std::array<uint8_t, 16>;

// A running remote operation; it exists exactly as long as the worker does
// not have its result collected, so "busy" ends when the operation ends.
struct RemoteJob {
  remote::ResultReceiver results;
  std::optional<ActionId> lifecycle_id;
  bool running_reported = false;
};

// The outcome of an operation started through the lifecycle entry, kept
// until the automation host asks for it (it may never ask).
struct FinishedRemote {
  ActionId lifecycle_id{};
  remote::RemoteResult result;
};

// What the automation host hears about a remote operation it started.
struct LifecycleStatus {
  enum Kind { Nothing, Running, Succeeded, Failed } kind = Nothing;
  std::string label_or_code;  // "git.remote" while running, "git.remote_failed" on failure
  std::string text;
};

// What the notice says after a discard, with its Undo: the discard it undoes.
struct UndoOffer {
  std::string discard_id;
  std::string text;  // "Discarded a.txt"
  bool operator==(const UndoOffer&) const = default;
};
UndoOffer undo_offer_for(const DiscardRecord& discard);
inline constexpr size_t kRecentDiscards = 20;

// The reference operations the Branches screen and the dispatcher share.
// Delete refuses a branch whose commits would be lost; ForceDelete is the
// explicit "delete anyway" that automation passes as its force argument.
// Checkout of a remote-tracking branch is `git switch <its name>`; Detach is
// the explicit choice of a detached HEAD at it.
enum class RefOp : uint8_t { Checkout = 0, Delete = 1, ApplyStash = 2, ForceDelete = 3, Detach = 4 };

class SelvaneApp {
 public:
  // From a snapshot (loaded, sample or empty); the factory then records the
  // root or marks the empty state. Reads SELVANE_SCREEN, SELVANE_SPLIT and
  // SELVANE_FLAP_OPEN.
  explicit SelvaneApp(RepoSnapshot snapshot);
  ~SelvaneApp();
  SelvaneApp(const SelvaneApp&) = delete;
  SelvaneApp& operator=(const SelvaneApp&) = delete;

  // --- what the toolkit's callbacks ask of the application (the window
  // object in main routes them here and to the views)
  void sync_document(vanto_ui::persist::Document& document);
  void layout(const vanto_ui::Rect& bounds);
  bool wants_frames() const;
  std::string name() const { return "SelvaneApp"; }
  std::string type_name() const { return "selvane::app::SelvaneApp"; }
  vanto_ui::Rect bounds() const { return window_rect; }
  // The root node: label and description; the window adds the children.
  vanto_ui::a11y::AccessNode accessibility() const;

  // --- transitions
  static uint8_t first_selection(const RepoSnapshot& snapshot);
  // Reads the repository again after an operation (keeping the history when
  // no reference moved). The read runs on a thread of its own; this waits up
  // to `load_wait` for it and otherwise lets it finish while the window goes
  // on (the status line says so and operations are refused until it ends).
  // After an operation on one row, `paths` (the row's path, and for a rename
  // the path before it): only those are read again, unless the window was
  // away since the last read and other files may have changed too.
  void reload(std::vector<std::string> paths = {});
  // Reads everything again (F5): for changes made outside the program.
  void refresh();
  // Refreshes when the references or the index moved on disk since the last
  // read (the window calls this when it gets the focus back); true if it did.
  // Either way the next reload reads the whole working tree.
  bool refresh_if_moved();
  // The first load of `path`, in the background (the window shows at once).
  void start_loading(const std::string& path);
  // Waits up to `limit` for a load in progress and takes its result if it
  // has ended; a load past its deadline is given up with a notice.
  void settle_load(LoadJob::Clock::duration limit);
  bool is_loading() const { return loads.running(); }
  void open_repository_from_input();
  // Reads the selected file's diff when its area was listed by name only and
  // the diff has not been read yet (see RepoSnapshot::diffs_when_shown), or
  // when it was left unread for its size and the user asked to see it.
  void read_shown_diff();
  // The user's request to see the selected file's diff although it is large
  // (up to kLargestShownOnRequest); it holds for that file from then on. The
  // read runs off the window's thread and lands on a later turn.
  void show_large_diff();
  bool large_diff_pending(const DiffKey& key) const;
  void set_screen(Screen screen);
  void set_focus(Input input);
  bool refuse_if_busy();
  // `paths`: what the operation touched, when it touched only those.
  void apply_result(const Status& result, std::vector<std::string> paths = {});
  // Re-evaluates the flap's overlay mode for the current width and screen.
  void update_flap_mode();
  bool is_real_repository() const { return repo_root.has_value(); }

  // --- operation wrappers (busy check, root, target lookup, notice, reload)
  // What the window, the keys and automation select, each the same way: a
  // file shows its diff from the top, a commit its details from the top.
  void select_change(ChangeArea area, size_t index);
  void select_commit(size_t index);
  // The file at `index` of area `area` (a ChangeArea code); none out of range.
  const FileChange* entry_at(uint8_t area, size_t index) const;
  void stage_entry(uint8_t area, size_t index);  // stage or unstage by area
  void stage_all_changes();
  void unstage_all_changes();
  void discard_entry(uint8_t area, size_t index);
  void stage_hunk(uint8_t area, size_t index, size_t hunk);
  void discard_hunk_of(uint8_t area, size_t index, size_t hunk);
  // Lines of one hunk of the file at (area, index): `positions` after the
  // hunk's "@@" line (0 is the first). Checked against the diff as shown
  // first, so that a bad list is refused the same way in the sample, where
  // Stage and Unstage move the whole file as the hunk operations do there.
  void apply_lines_of(uint8_t area, size_t index, size_t hunk, const std::vector<size_t>& positions, LineAction action);
  // The window's "Stage lines" and its kin: the picked lines of `hunk` of
  // the selected file.
  void apply_picked_lines(size_t hunk, LineAction action);
  // Puts back what discard `id` removed (the newest not undone when empty),
  // refused when a file changed since the discard.
  void undo_discard(const std::string& id = {});
  // Reads the recent discards again (after a discard, an undo, a load), off
  // the window's thread: the records are repository data and may be large.
  // Waits up to `load_wait` for the list, as a reload does.
  void read_discards();
  // Takes the list once its read has ended, waiting up to `limit`.
  void settle_discards(LoadJob::Clock::duration limit);
  // Takes the result of the local job once it has ended, waiting up to `limit`.
  void settle_local_job(LoadJob::Clock::duration limit);
  void commit_from_input();
  void create_branch_from_input();
  // Checkouts run beside the window with Cancel offered (ref_wrappers.cpp).
  void reference_operation(RefOp op, const std::string& name, size_t stash_index = 0);
  // The Stashes card's form: open (focusing its message), closed, and its
  // Save, which stashes beside the window and closes the form once saved.
  void open_stash_form(bool open);
  void save_stash_from_form();
  // Amend on: the box takes the last commit's message (keeping its own text);
  // off: the box gets its text back. A commit that cannot be amended leaves
  // it off with the reason as the notice.
  void set_amend(bool on);
  // Commit while Amend is on. A commit already on a remote-tracking branch is rewritten
  // only on a second, separate press (`clicks` 1) once the question has been
  // drawn, and only if the last commit is still the one the box was filled from.
  void amend_from_input(int clicks);
  // Automation's amend: of the last commit as the snapshot shows it.
  void amend_by_request(const std::string& message, bool rewrite_pushed);
  // --- the selected commit's files and diff (commit_view_wrappers.cpp)
  // Reads the files of the selected commit when the selection moved to
  // another commit (the window calls this every turn on the History screen).
  void sync_commit_view();
  // Shows the diff of file `index` of the selected commit; false when there
  // is no such file or its diff cannot be read (the notice says why).
  bool open_commit_file(size_t index);
  void close_commit_file();
  // The ✕ of a branch: deletes a merged branch; asks first, naming what would
  // be lost, for one that is not; deletes it when asked and answered.
  void delete_branch_asking(const std::string& name, bool answer);
  // Stops the local job when it listens (a commit waiting for a hook).
  void cancel_local_job();

  // --- remote operations
  std::expected<void, std::string> start_remote_operation(remote::RemoteKind kind,
                                                          const std::optional<std::string>& remote_name,
                                                          const std::optional<ActionId>& lifecycle_id);
  void poll_remote_worker();
  LifecycleStatus remote_lifecycle_status(const ActionId& id);
  // Tests wrap a local job's work (to hold it back until they let it end).
  std::function<LocalJob::Work(LocalJob::Work)> wrap_local_job = [](LocalJob::Work work) { return work; };
  // Tests swap the worker body (the operation itself stays on a real thread).
  std::function<remote::WorkerBody(std::string, remote::RemoteKind, std::optional<std::string>)> worker_body_for =
      remote::operation_body;

  // --- state (public: the views read and write it directly, as plain data)
  vanto_ui::TextInput commit_input;
  vanto_ui::TextInput branch_input;
  vanto_ui::TextInput path_input;
  vanto_ui::TextInput stash_input;
  std::optional<StashForm> stash_form;
  std::optional<size_t> hovered_hunk;
  PendingDiscard pending_discard;
  LineSelection line_selection;
  std::optional<PendingBranchDelete> pending_branch_delete;
  std::optional<AmendState> amend;
  // "Skip hooks" next to Commit: the next commit runs as `git commit
  // --no-verify`. Off unless the user turns it on; a commit made turns it off.
  bool skip_hooks = false;
  // The whole of what git said when it last refused, while the window shows it.
  std::optional<CommandOutput> command_output;
  CommitView commit_view;
  // Whether the commits looked at are signed, checked beside the window.
  SignatureChecks signatures;
  std::optional<RemoteJob> remote_op;
  // Newest last; a host that never asks cannot make this grow without bound.
  std::vector<FinishedRemote> unreported_remote;
  // The reads of the repository: the app starts them and settles what ends
  // (tests set its hooks and deadline).
  SnapshotLoads loads;
  // How long an operation waits for its reload before the window goes on
  // without it (the tests and the command line wait for it all).
  LoadJob::Clock::duration load_wait = LoadJob::Clock::duration::max();
  // The first read was of a path the user named: if it is no repository, say so.
  bool say_when_no_repository = false;
  RepoSnapshot snapshot;
  HistoryLayout history_layout;
  // Counts snapshot replacements: what was worked out from one snapshot's
  // diffs is known stale when this moves.
  uint64_t snapshot_generation = 0;
  // Counts diffs replaced within a snapshot (a large file read on request
  // takes the place of its unread diff, at the same address).
  uint64_t diff_revision = 0;
  // The last diff read_shown_diff tried, with the generation it tried it in.
  std::optional<std::pair<uint64_t, DiffKey>> shown_diff_tried;
  // Files whose large diff the user asked to see; the last read started
  // (with its generation, as shown_diff_tried) and, while it runs, its result.
  std::set<DiffKey> large_diffs_shown;
  std::optional<std::pair<uint64_t, DiffKey>> large_diff_tried;
  // Shared only so that its deleter is bound where the read starts: the
  // parsed diff it carries is declared only here.
  struct LargeDiffRead;
  std::shared_ptr<LargeDiffRead> large_diff_read;
  std::optional<std::string> repo_root;
  std::optional<std::string> notice;
  // Shown in the notice's place while there is no notice; any later
  // operation's result replaces it.
  std::optional<UndoOffer> undo_offer;
  // The newest discards, newest first (at most kRecentDiscards).
  std::vector<DiscardRecord> discards;
  // The read of that list in progress; when another was asked for meanwhile,
  // it starts as this one lands.
  std::optional<std::future<Result<std::vector<DiscardRecord>>>> discards_read;
  bool discards_read_again = false;
  // A discard just made offers its undo once the list shows a newer record
  // than this one (empty: than none).
  std::optional<std::string> offer_undo_past;
  // A discard saving what it removes or a commit waiting for its hooks, on a
  // thread of its own.
  std::optional<LocalJob> local_job;
  std::chrono::steady_clock::time_point last_frame;
  vanto_ui::nav_split::FlapState flap;
  uint8_t selected_area = kNoSelection;
  size_t selected_index = 0;
  // Where the selected file's diff is scrolled to, as the hunk at its top
  // and how far past that hunk's "@@" row: the view writes it as it draws.
  // A re-read that keeps the file finds the hunk again and sets `moved`; the
  // view then scrolls there on its next frame, so the diff does not jump.
  struct DiffPlace {
    size_t hunk = 0;
    double offset = 0;
    bool moved = false;
  };
  std::optional<DiffPlace> diff_place;
  size_t selected_commit = 0;
  vanto_ui::Rect window_rect;
  double file_scroll = 0, diff_scroll = 0, history_scroll = 0, details_scroll = 0;
  // The first row shown in each card of the Branches screen.
  std::array<size_t, 4> card_first_row{};
  double pointer_x = 0, pointer_y = 0;
  ViewSettings settings;
  bool settings_synced = false;
  // The document's storage problems already shown as the notice.
  uint64_t settings_problem_seen = 0;
  bool split_forced = false;
  bool no_repository = false;
  Screen screen = Screen::Changes;
  Input focused_input = Input::None;
  RemoteButton hovered_remote = RemoteButton::None;

 private:
  void replace_snapshot(RepoSnapshot fresh);
  void start_large_diff(ChangeKind kind, const DiffKey& key);
  void start_local_job(std::string doing, LocalJob::Work work, std::function<void(const Status&)> then,
                       bool cancellable = false);
  std::function<void(const Status&)> after_local_job;
  // Takes a finished large read into the snapshot it was started for.
  void collect_large_diff();
  void show_load_error();
  // A merge, cherry-pick or revert waiting for its commit fills the message
  // box with git's prepared message, unless the user wrote something else.
  void offer_prepared_message();
  std::string offered_message;
  void finish_load(SnapshotLoads::Ended ended);
  // A read past its deadline: a notice naming the steps it was in.
  void give_up_load(const SnapshotLoads::Ended& ended);
  // The digest of hunk `hunk` as the snapshot shows it for `path` on that side.
  std::optional<uint64_t> shown_hunk(const std::string& path, uint8_t area, size_t hunk) const;
  // The sample's in-memory stand-ins for the operations.
  void simulate_move(uint8_t area, size_t index);
  void simulate_stage_all();
  void simulate_unstage_all();
  void simulate_commit(const std::string& message);
  void simulate_amend(const std::string& message);
  // The last commit as the snapshot shows it (the row HEAD labels).
  const CommitSummary* shown_head_commit() const;
  // After commit or amend: the notice, and on success the reload, the
  // emptied message box and the new commit selected in History.
  void finish_commit(const Result<std::string>& result);
  // Runs a commit or an amend beside the window, with Cancel offered; `then`
  // takes its result on the window's thread.
  using CommitCall = std::function<Result<std::string>(const CommitRun& run)>;
  void start_commit(std::string doing, CommitCall call, std::function<void(const Result<std::string>&)> then);
  void after_commit();
  // Checks out `name` beside the window (Checkout or Detach).
  void start_checkout(RefOp op, const std::string& name);
  // A git step's refusal as the notice, or, when long, in the output sheet
  // titled `title` with its summary as the notice.
  void show_refusal(const std::string& title, const OpError& error);
  // A discard's result: as apply_result, then the offer to undo it.
  void after_discard(const Status& result, std::vector<std::string> paths);
  void select_first();
  // The selection as it was before the lists changed, and where it goes now.
  SelectionMark mark_selection() const;
  void keep_selection(const SelectionMark& mark);
};

// Reads the four settings from the document (the first call may write them).
void sync_settings(SelvaneApp& app, vanto_ui::persist::Document& document);
// A storage problem of the document that the user has not been told of
// becomes the notice (once): the settings then live in memory only.
void show_settings_problem(SelvaneApp& app, const vanto_ui::persist::Document& document);

}  // namespace selvane::app
