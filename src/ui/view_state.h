#pragma once
// What one frame of the window leaves behind for the next: the rectangles and
// hit lists that clicks, hover, keys and accessibility are tested against.
// Rebuilt by every draw; an empty rectangle never matches.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/selvane_app.h"
#include "toolkit/geometry.h"

namespace selvane::ui {

using vanto_ui::Frame;
using vanto_ui::Rect;

// A hit remembers what it showed, not only where: a press that arrives before
// the next frame acts on the row or hunk that was under the pointer, found
// again by its path or digest, or is refused when that is gone.
struct ChangeHit {
  enum Kind { Select, Toggle, StageAll, UnstageAll, Commit, FocusMessage, Amend, SkipHooks, Restore } kind;
  Rect rect;
  uint8_t area = 0;
  size_t index = 0;
  std::string path;  // the file shown in the row (Select, Toggle); the discard's id (Restore)
};

// StageLines and DiscardLines act on the picked lines of the hunk: staging
// or unstaging by the side shown, and discarding.
struct HunkHit {
  enum Kind { Toggle, Discard, StageLines, DiscardLines } kind;
  Rect rect;
  size_t hunk = 0;
  uint8_t area = 0;     // the side of the diff shown: staged (0) or not
  std::string path;     // the file whose diff was shown
  uint64_t digest = 0;  // hunk_digest of the hunk shown
};

// Detach checks a remote-tracking branch out as a detached HEAD; the Stash
// kinds are the Stashes card's Save stash and the controls of its form.
struct RefHit {
  enum Kind { Remote, Checkout, Delete, Apply, Detach, StashOpen, StashUntracked, StashSave, StashCancel } kind;
  Rect rect;
  std::string name;   // branch name
  size_t number = 0;  // remote operation or stash index
};

// A card of the Branches screen as last drawn: where its rows go, how many
// there are and how many fit. The cards scroll by whole rows.
struct CardView {
  Rect inner;
  size_t count = 0;
  size_t visible = 0;
};

struct TabHit {
  Rect rect;
  app::Screen screen;
};

struct DiffMetrics {
  double line_height = 18, dy = 0, g1 = 40, g2 = 84, tx = 96;
};

struct ViewState {
  Rect open_path_rect, open_button_rect, nav_toggle_rect, layout_control_rect, syntax_toggle_rect, status_rect;
  std::vector<TabHit> tab_rects;
  double header_height = 0;
  std::string status_text;
  bool status_is_error = false;
  // The notice's Undo and the discard it undoes, as this frame showed them.
  Rect undo_rect;
  std::string undo_id;
  // Cancel after the status line while a commit waits for its hooks.
  Rect cancel_rect;

  // Changes screen
  std::vector<ChangeHit> change_hits;
  Rect list_region;  // the file list's visible region
  // Where each section's rows lie in the list, measured from its unscrolled
  // top; and the height of the whole list. Off-screen rows count too.
  struct SectionRows {
    double first_top = 0, pitch = 0, row_height = 0;
  };
  std::array<SectionRows, 3> file_sections;
  double file_list_height = 0;
  Rect diff_header_rect, diff_body_rect, discard_file_rect;
  Rect show_large_diff_rect;  // empty unless the selected diff was left unread for its size
  std::vector<HunkHit> hunk_hits;
  // The pickable lines as drawn (a row, or one side of a split row), with
  // the index of each in the FileDiff's lines; and a drag over them going on.
  struct LineHit {
    Rect rect;
    size_t line = 0;
  };
  std::vector<LineHit> line_hits;
  bool dragging_lines = false;
  // The digests of the diff on screen, worked out once per diff rather than
  // for every frame (a hunk of a hundred thousand lines is hashed once).
  struct ShownDigests {
    const FileDiff* diff = nullptr;
    uint64_t generation = 0;
    uint64_t revision = 0;
    uint64_t file = 0;
    std::vector<uint64_t> hunks;
  };
  ShownDigests shown_digests;
  DiffMetrics diff_metrics;

  // History screen
  std::vector<Rect> history_rows;
  double history_row_height = 68;
  Rect history_list_rect, details_rect;
  // The line that says why the list is empty (none while it has rows).
  Rect history_empty_rect;
  Rect copy_message_rect;  // empty unless the selected message was cut for display
  // Each row's relative date as drawn, and the tip that gives its moment
  // while the pointer is over it.
  struct DateHit {
    Rect rect;
    size_t row = 0;
  };
  std::vector<DateHit> commit_date_hits;
  Rect date_tip_rect;
  // The selected commit's file rows as drawn, and its open diff with the
  // control that closes it.
  struct CommitFileHit {
    Rect rect;
    size_t index = 0;
    std::string path;
  };
  std::vector<CommitFileHit> commit_file_hits;
  Rect commit_diff_rect, commit_diff_close_rect;

  // Branches screen
  std::vector<RefHit> ref_hits;
  Rect branch_button_rect;
  Rect branch_input_rect;
  Rect stash_input_rect;          // empty unless the stash form is open
  std::array<CardView, 4> cards;  // Branches, Tags, Stashes, Remotes
  // Tag rows have no action, but a screen reader (and a script) should find them.
  struct TagRow {
    Rect rect;
    std::string name, note;
  };
  std::vector<TagRow> tag_rows;

  bool shortcuts_open = false;  // the "?" sheet of keys
  Rect shortcuts_rect;
  // The sheet of what git said when it refused (SelvaneApp::command_output):
  // where each line starts, worked out once per output, and where it is
  // scrolled to. A frame draws only the lines in view.
  struct OutputSheet {
    uint64_t serial = 0;  // the output the rest is of
    std::vector<size_t> line_starts;
    double scroll = 0, line_height = 18;
    size_t first_shown = 0, end_shown = 0;  // the lines the last frame drew
    bool copied = false;
    Rect rect, body_rect, copy_rect, close_rect;
  };
  OutputSheet output;
  bool overlay = false;
  bool flap_open = false;  // counts as open (toggling, labels)
};

}  // namespace selvane::ui
