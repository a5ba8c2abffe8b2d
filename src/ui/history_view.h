#pragma once
// The History screen: the commit list with its graph, and the details of the
// selected commit.

#include <optional>

#include "toolkit/frame.h"
#include "ui/view_state.h"

namespace selvane::ui {

void draw_history_screen(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& content, bool overlay,
                         double reveal, double slide);
bool click_history_list(app::SelvaneApp& app, ViewState& view, double x, double y);
// The details' "Copy full message" (shown when the message was cut for
// display): puts the whole message on the clipboard.
bool click_commit_details(const app::SelvaneApp& app, const ViewState& view, double x, double y);
// A row of the selected commit's changed files opens that file's diff.
bool click_commit_files(app::SelvaneApp& app, const ViewState& view, double x, double y);
void move_commit_selection(app::SelvaneApp& app, int step);
// The row whose relative date is under a point of the list, as last drawn.
std::optional<size_t> commit_date_at(const app::SelvaneApp& app, const ViewState& view, double x, double y);
// The colours of a reference label in the history list.
struct LabelStyle {
  vanto_ui::Color text, fill;
};
LabelStyle label_style(const vanto_ui::Theme& theme, RefLabelKind kind);
// Scrolls the list just enough to show the selected commit.
void reveal_selected_commit(app::SelvaneApp& app, const ViewState& view);
double max_history_scroll(const app::SelvaneApp& app, const ViewState& view);
void history_accessibility(const app::SelvaneApp& app, const ViewState& view,
                           std::vector<vanto_ui::a11y::AccessNode>& out);

}  // namespace selvane::ui
