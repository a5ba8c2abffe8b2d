#include "app/selvane_app.h"

#include <cmath>
#include <filesystem>

#include "app/env.h"
#include "app/messages.h"
#include "repo/git/repository.h"
#include "repo/load/disk_stamp.h"
#include "repo/ops/discard_record.h"
#include "repo/text.h"

namespace selvane::app {

using vanto_ui::TextInput;
using vanto_ui::nav_split::OverlayMode;
using vanto_ui::nav_split::Preference;

namespace {
constexpr double kOverlayBelowWidth = 760;
}  // namespace

SelvaneApp::SelvaneApp(RepoSnapshot snap)
    : commit_input(TextInput::local()
                       .with_id("git.commit-message")
                       .with_label("Commit message")
                       .with_placeholder("Summary of changes…")
                       .with_kind(TextInput::Kind::MultiLine)
                       .with_text_size(13)),
      branch_input(TextInput::local()
                       .with_id("git.branch-name")
                       .with_label("New branch name")
                       .with_placeholder("new branch name…")
                       .with_kind(TextInput::Kind::SingleLine)
                       .with_text_size(12.5)),
      path_input(TextInput::local()
                     .with_id("git.repository-path")
                     .with_label("Repository path")
                     .with_placeholder("/path/to/repository")
                     .with_kind(TextInput::Kind::Path)
                     .with_text_size(14)),
      stash_input(TextInput::local()
                      .with_id("git.stash-message")
                      .with_label("Stash message")
                      .with_placeholder("stash message (optional)…")
                      .with_kind(TextInput::Kind::SingleLine)
                      .with_text_size(12.5)),
      snapshot(std::move(snap)),
      last_frame(std::chrono::steady_clock::now()) {
  history_layout = layout_history(snapshot.commits);
  selected_area = first_selection(snapshot);
  selected_index = 0;
  const auto screen_env = env_text("SELVANE_SCREEN");
  screen = screen_env == "history" ? Screen::History : screen_env == "panels" ? Screen::Branches : Screen::Changes;
  flap.openness = 1;
  flap.preference = env_flag("SELVANE_FLAP_OPEN") ? Preference::Open : Preference::Automatic;
  flap.last_overlay = OverlayMode::NotSet;
  flap.default_open = true;
  // Any value at all, the empty text and "0" included, asks for split diffs.
  split_forced = env_raw_set("SELVANE_SPLIT");
  settings.diff_layout = split_forced ? DiffLayout::Split : DiffLayout::Unified;
  show_load_error();
  offer_prepared_message();
}

// Out of line: the discard records it holds are declared only in the header.
SelvaneApp::~SelvaneApp() {
  // A commit waiting for a hook would hold the window's end until the hook
  // ended: git and the hook are stopped instead, and nothing is committed.
  cancel_local_job();
}

namespace {
constexpr std::string_view kIncomplete = "The repository could not be read completely: ";
}  // namespace

void SelvaneApp::show_load_error() {
  // A snapshot that could not be read whole draws a picture that looks right
  // and is not: the user is told, whatever else the notice said. Once a load
  // is whole again, that warning alone goes.
  if (!snapshot.load_error.empty())
    notice = std::string(kIncomplete) + snapshot.load_error;
  else if (notice && notice->starts_with(kIncomplete))
    notice.reset();
}

void SelvaneApp::select_change(ChangeArea area, size_t index) {
  selected_area = static_cast<uint8_t>(area);
  selected_index = index;
  diff_scroll = 0;
  diff_place.reset();
}

void SelvaneApp::select_commit(size_t index) {
  selected_commit = index;
  details_scroll = 0;
}

uint8_t SelvaneApp::first_selection(const RepoSnapshot& s) { return first_nonempty_area(s); }

void SelvaneApp::select_first() {
  selected_area = first_selection(snapshot);
  selected_index = 0;
  diff_scroll = 0;
  diff_place.reset();
}

SelectionMark SelvaneApp::mark_selection() const {
  return app::mark_selection(snapshot, selected_area, selected_index,
                             diff_place ? std::optional(diff_place->hunk) : std::nullopt);
}

void SelvaneApp::keep_selection(const SelectionMark& mark) {
  const KeptSelection kept = app::keep_selection(mark, snapshot);
  selected_area = kept.area;
  selected_index = kept.index;
  if (!kept.same_file) {
    diff_scroll = 0;
    diff_place.reset();
    return;
  }
  // A hunk that went leaves the next one where it began, not where the view
  // was inside it.
  if (kept.hunk && diff_place)
    diff_place = DiffPlace{*kept.hunk, kept.same_hunk ? diff_place->offset : std::min(diff_place->offset, 0.0), true};
}

void SelvaneApp::replace_snapshot(RepoSnapshot fresh) {
  snapshot = std::move(fresh);
  ++snapshot_generation;
  history_layout = layout_history(snapshot.commits);
  snapshot.graph_lanes = history_layout.lane_count;
  show_load_error();
  offer_prepared_message();
}

void SelvaneApp::offer_prepared_message() {
  // What git would start the next commit's message from: a merge's prepared
  // message, else commit.template.
  const std::string& offer = snapshot.prepared_message.empty() ? snapshot.commit_template : snapshot.prepared_message;
  if (offer == offered_message) return;
  // What the box holds is the user's unless it is still what was offered.
  if (commit_input.text().empty() || commit_input.text() == offered_message) commit_input.set_text(offer);
  offered_message = offer;
}

void SelvaneApp::reload(std::vector<std::string> paths) {
  if (!repo_root) return;
  loads.reload(*repo_root, snapshot, std::move(paths));
  settle_load(load_wait);
}

void SelvaneApp::refresh() {
  // A job writing the working tree ends with a read of its own.
  if (!repo_root || remote_op || local_job) return;
  loads.refresh(*repo_root);
  settle_load(load_wait);
}

bool SelvaneApp::refresh_if_moved() {
  if (!repo_root) return false;
  loads.note_outside_changes();
  if (loads.running() || remote_op || local_job || !moved_on_disk(*repo_root, snapshot)) return false;
  refresh();
  return true;
}

void SelvaneApp::start_loading(const std::string& path) {
  loads.open(SnapshotLoads::Purpose::Start, path);
  settle_load(LoadJob::Clock::duration::zero());
}

void SelvaneApp::settle_load(LoadJob::Clock::duration limit) {
  auto ended = loads.settle(limit);
  if (!ended) return;
  if (ended->how == SnapshotLoads::How::GivenUp)
    give_up_load(*ended);
  else
    finish_load(std::move(*ended));
}

namespace {
constexpr std::string_view kTooLong = "Reading the repository took too long";
}  // namespace

void SelvaneApp::give_up_load(const SnapshotLoads::Ended& ended) {
  notice = std::string(kTooLong) + " (" + std::to_string(ended.seconds) + " s" +
           (ended.stuck_at.empty() ? std::string() : ", stuck at: " + ended.stuck_at) +
           "); what is shown may be out of date";
  // A first read given up leaves the window on the repository it was
  // opening, with nothing read yet: its actions are there, so that a refresh
  // can try again. One that opened another repository keeps the one shown.
  if (ended.purpose == SnapshotLoads::Purpose::Start && !repo_root) {
    // A bare repository's root is the path it was opened at, as finish_load has it.
    auto root = working_tree_root(ended.path);
    if (!root && open_repository(ended.path)) root = ended.path;
    if (root) {
      repo_root = *root;
      loads.finish_start_later();
      snapshot.workdir = lossy_utf8(*root);
      std::string_view dir = *root;
      while (dir.ends_with('/')) dir.remove_suffix(1);
      snapshot.name = lossy_utf8(dir.substr(dir.rfind('/') + 1));
    }
  }
}

void SelvaneApp::finish_load(SnapshotLoads::Ended ended) {
  using Purpose = SnapshotLoads::Purpose;
  const Purpose purpose = ended.purpose;
  std::optional<RepoSnapshot>& fresh = ended.fresh;
  // What is shown is no longer out of date.
  if (fresh && notice && notice->starts_with(kTooLong)) notice.reset();
  if (purpose == Purpose::Reload) {
    if (!fresh) return;  // the repository went away: keep showing what we had
    const SelectionMark mark = mark_selection();
    replace_snapshot(std::move(*fresh));
    keep_selection(mark);
    if (selected_commit >= snapshot.commits.size()) selected_commit = 0;
    return;
  }
  if (!fresh) {
    if (purpose == Purpose::Open) {
      notice = "No git repository at " + ended.path;
    } else {
      // Nothing to show: the empty state offers the path the user named, to
      // correct, or else the working directory.
      no_repository = true;
      std::error_code ec;
      if (say_when_no_repository) {
        notice = "No git repository at " + lossy_utf8(ended.path);
        path_input.set_text(lossy_utf8(ended.path));
      } else if (const auto cwd = std::filesystem::current_path(ec); !ec) {
        path_input.set_text(lossy_utf8(cwd.string()));
      }
    }
    return;
  }
  // The root is the working tree's top when the repository has one (its raw
  // bytes: the snapshot's text of it is made readable).
  repo_root = working_tree_root(ended.path).value_or(ended.path);
  signatures.forget();
  replace_snapshot(std::move(*fresh));
  read_discards();
  select_first();
  no_repository = false;
  if (purpose == Purpose::Open) {
    notice.reset();
    show_load_error();
    set_focus(Input::None);
    screen = Screen::Changes;
  }
  update_flap_mode();
}

void SelvaneApp::open_repository_from_input() {
  if (refuse_if_busy()) return;
  const std::string path(trim(path_input.text()));
  if (path.empty()) return;
  loads.open(SnapshotLoads::Purpose::Open, path);
  settle_load(load_wait);
}

void SelvaneApp::set_screen(Screen s) {
  screen = s;
  set_focus(Input::None);
  pending_discard = {};
  update_flap_mode();
}

void SelvaneApp::set_focus(Input input) {
  focused_input = input;
  commit_input.set_focused(input == Input::CommitMessage);
  branch_input.set_focused(input == Input::BranchName);
  path_input.set_focused(input == Input::RepositoryPath);
  stash_input.set_focused(input == Input::StashMessage);
}

bool SelvaneApp::refuse_if_busy() {
  if (local_job) {
    notice = local_job->busy_text();
    return true;
  }
  if (loads.running()) {
    // What the user clicked on may be about to change: nothing acts on it.
    notice = "Still reading the repository; nothing was done";
    return true;
  }
  if (!remote_op) return false;
  notice = text_of(kRemoteBusy);
  return true;
}

void SelvaneApp::apply_result(const Status& result, std::vector<std::string> paths) {
  undo_offer.reset();
  offer_undo_past.reset();
  if (!result) {
    // The whole chain: what failed and why, as git says both ("checkout
    // tree for topic: your local changes to … would be overwritten …").
    notice = result.error().full_text();
    // Refused because the diff on disk is not the one shown: show the new one.
    if (result.error().kind() == ErrorKind::Stale) reload();
    return;
  }
  notice.reset();
  reload(std::move(paths));
}

void SelvaneApp::update_flap_mode() {
  // Before the first layout there is no width to decide by.
  if (window_rect.is_empty()) return;
  const bool overlay = window_rect.width() < kOverlayBelowWidth && screen != Screen::Branches;
  const OverlayMode mode = overlay ? OverlayMode::Yes : OverlayMode::No;
  if (flap.last_overlay == OverlayMode::NotSet) {
    flap.last_overlay = mode;
    if (overlay)
      flap.openness = flap.preference == Preference::Open ? 1 : 0;
    else
      flap.openness = flap.preference == Preference::Automatic ? (flap.default_open ? 1 : 0)
                                                               : (flap.preference == Preference::Open ? 1 : 0);
  } else if (flap.last_overlay != mode) {
    flap.last_overlay = mode;
    flap.preference = Preference::Automatic;  // the openness animates toward the new target
  }
}

namespace {

double flap_target(const vanto_ui::nav_split::FlapState& flap, bool docked_or_branches) {
  if (docked_or_branches && flap.preference == Preference::Automatic) return flap.default_open ? 1 : 0;
  return flap.preference == Preference::Open ? 1 : 0;
}

}  // namespace

bool SelvaneApp::wants_frames() const {
  const bool docked = window_rect.width() >= kOverlayBelowWidth || screen == Screen::Branches;
  if (std::abs(flap.openness - flap_target(flap, docked)) >= 0.001) return true;
  if (remote_op || large_diff_read || local_job || discards_read || signatures.running()) return true;
  return loads.running();  // to notice the end of the read
}

void SelvaneApp::sync_document(vanto_ui::persist::Document& document) {
  settle_local_job(LoadJob::Clock::duration::zero());
  settle_load(LoadJob::Clock::duration::zero());
  settle_discards(LoadJob::Clock::duration::zero());
  poll_remote_worker();
  read_shown_diff();
  if (screen == Screen::History) sync_commit_view();
  signatures.settle();
  sync_settings(*this, document);
  show_settings_problem(*this, document);
}

void SelvaneApp::layout(const vanto_ui::Rect& bounds) {
  window_rect = bounds;
  update_flap_mode();
}

vanto_ui::a11y::AccessNode SelvaneApp::accessibility() const {
  vanto_ui::a11y::AccessNode root;
  root.id = "selvane";
  root.role = vanto_ui::a11y::Role::Window;
  root.name = "Selvane";
  if (remote_op)
    root.description = text_of(kRemoteRunning);
  else if (no_repository)
    root.description = "Open a repository";
  else
    root.description = "Repository changes, history, branches and remotes";
  root.rect = window_rect;
  return root;
}

void sync_settings(SelvaneApp& app, vanto_ui::persist::Document& document) {
  if (app.settings_synced) {
    app.settings = read_settings(document);
    return;
  }
  if (!app.split_forced) app.settings = read_settings(document);
  write_settings(document, app.settings);
  app.settings_synced = true;
}

void show_settings_problem(SelvaneApp& app, const vanto_ui::persist::Document& document) {
  if (document.problem_serial() == app.settings_problem_seen) return;
  app.settings_problem_seen = document.problem_serial();
  if (document.problem()) app.notice = *document.problem();
}

}  // namespace selvane::app
