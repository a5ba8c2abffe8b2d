#pragma once
// The Changes diff's scroll as a place in the diff (SelvaneApp::diff_place):
// the hunk at the top of the view. Recorded as the diff is drawn, and turned
// back into a scroll offset when a re-read moved the hunks under it.

#include "ui/view_state.h"

namespace selvane::ui {

// The row (unified) or split row that shows line `line` of `d`.
size_t diff_row_of(const app::SelvaneApp& app, const FileDiff& d, size_t line);
// Scrolls to the place a re-read left, then records the place shown.
void place_diff(app::SelvaneApp& app, const ViewState& view, const FileDiff& d);

}  // namespace selvane::ui
