#pragma once
// The History screen's diff of one file of the selected commit: read-only,
// in the layout and highlighting the Changes screen's diff uses, with a
// control that closes it.

#include "toolkit/frame.h"
#include "ui/view_state.h"

namespace selvane::ui {

void draw_commit_diff(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& area);
// The close control; false for any other point.
bool click_commit_diff(app::SelvaneApp& app, const ViewState& view, double x, double y);
double max_commit_diff_scroll(const app::SelvaneApp& app, const ViewState& view);
void commit_diff_accessibility(const ViewState& view, std::vector<vanto_ui::a11y::AccessNode>& out);

}  // namespace selvane::ui
