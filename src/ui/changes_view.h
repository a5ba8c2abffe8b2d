#pragma once
// The Changes screen's panel: three sections of changed files with stage and
// unstage controls, and the commit box.

#include "toolkit/frame.h"
#include "ui/view_state.h"

namespace selvane::ui {

// Paints the panel at `panel` and records its hit list; lays out the
// commit-message input there. A null panel hides the input.
void draw_changes_panel(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect* panel);
// Acts on the first hit entry containing the point; false when none does.
// `clicks` is 2 for the second press of a double-click, which never answers
// a question.
bool click_changes_panel(app::SelvaneApp& app, ViewState& view, double x, double y, int clicks = 1);
// Down (+1) and Up (-1) across staged, unstaged and untracked files.
void move_file_selection(app::SelvaneApp& app, int step);
// Stages the selected file, or unstages it when it is staged (the row's
// control, from the keyboard).
void toggle_selected_file(app::SelvaneApp& app);
// Scrolls the file list just enough to show the selected row (after a key
// moved the selection), from the last frame's geometry.
void reveal_selected_file(app::SelvaneApp& app, const ViewState& view);
// The list stops when its last row reaches the bottom of its region.
double max_file_scroll(const ViewState& view);
void changes_accessibility(const app::SelvaneApp& app, const ViewState& view,
                           std::vector<vanto_ui::a11y::AccessNode>& out);

}  // namespace selvane::ui
