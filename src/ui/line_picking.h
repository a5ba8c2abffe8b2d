#pragma once
// Picking single lines of the shown diff for "Stage lines", "Unstage lines"
// and "Discard lines": the marks on picked lines and the line cursor, the
// buttons on a hunk that holds picked lines, and the pointer and keys that
// pick. The picked lines live in the application (app::LineSelection).

#include <optional>

#include "toolkit/events.h"
#include "toolkit/frame.h"
#include "ui/view_state.h"

namespace selvane::ui {

// Drops the picked lines when the diff on screen is no longer theirs (another
// file, or a reload that changed it).
void keep_picked_lines_of(app::SelvaneApp& app, const FileDiff& d, uint64_t file_digest);

// Marks `line` when picked (a tint over the gutter up to `gutter_right` and a
// bar at the left) and when under the cursor (an outline of `row`).
void draw_line_marks(Frame& f, const app::LineSelection& picked, size_t line, const Rect& row, double gutter_right);

// The line buttons of hunk `hunk` when it holds picked lines, right-aligned
// at `right` on the hunk's header row (top `y`, height `lh`); recorded as
// hunk hits. Returns their left edge (`right` when there are none).
double draw_line_buttons(Frame& f, app::SelvaneApp& app, ViewState& view, const FileDiff& d, size_t hunk,
                         uint64_t hunk_digest, double right, double y, double lh, const Rect& clip);

// A press on a pickable line: picks it alone, with Shift the run from the
// anchor, with Ctrl in or out; a drag then extends the run. False when the
// press is on no such line.
bool press_lines(app::SelvaneApp& app, ViewState& view, double x, double y, const vanto_ui::Modifiers& mods);
// Pointer motion while a drag over the lines goes on; true when the pick changed.
bool drag_lines(app::SelvaneApp& app, ViewState& view, double x, double y);
// A press on a line button of the hunk now numbered `hunk`. Discarding asks
// first, as the hunk's Discard does.
void press_line_button(app::SelvaneApp& app, const HunkHit& hit, size_t hunk, int clicks);
// Right puts the cursor on the first changed line; with it, Up and Down
// move it (Shift picks the run on the way), Space picks or unpicks its line
// and Escape drops the cursor and the picked lines. False for other keys.
bool line_key(app::SelvaneApp& app, ViewState& view, const vanto_ui::KeyEvent& key);
// With the line cursor in the diff, what a key does to the hunk the cursor
// is in, as that hunk's control of `kind` would: Toggle stages or unstages
// it, Discard asks and then discards it (the first press brings the question
// into view; a press once it is shown discards), StageLines stages or
// unstages its picked lines. Nullopt without a cursor; false when refused (a
// held key, a discard of the staged side, no picked line in the hunk).
std::optional<bool> press_cursor_hunk(app::SelvaneApp& app, ViewState& view, HunkHit::Kind kind, bool repeat);

}  // namespace selvane::ui
