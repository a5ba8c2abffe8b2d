#pragma once
// The Branches & Remotes screen: the band with Fetch, Pull, Push and the new
// branch row, and the Branches, Tags, Stashes and Remotes cards.

#include "toolkit/frame.h"
#include "ui/view_state.h"

namespace selvane::ui {

void draw_refs_screen(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& content);
// `clicks` is 2 for the second press of a double-click.
bool click_refs_screen(app::SelvaneApp& app, ViewState& view, double x, double y, int clicks);
// The remote button under the pointer, for hover.
app::RemoteButton remote_button_at(const ViewState& view, double x, double y);
// Scrolls the card under the point by `rows` (positive: further down the
// list); true when it moved.
bool scroll_refs_card(app::SelvaneApp& app, const ViewState& view, double x, double y, long rows);
// How many rows the card under the point shows: a page for Page Up/Down.
size_t refs_card_page(const ViewState& view, double x, double y);
void refs_accessibility(const app::SelvaneApp& app, const ViewState& view,
                        std::vector<vanto_ui::a11y::AccessNode>& out);

}  // namespace selvane::ui
