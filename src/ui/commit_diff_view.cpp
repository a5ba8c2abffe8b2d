/*
 * Draws and handles the read-only diff of one file of the selected commit, using the Changes
 * screen's panes, counts, label and body painters. draw_commit_diff records the panel and
 * close-control rects in ViewState on every frame. click_commit_diff and commit_diff_accessibility
 * read those rects back, so both act on what the last frame drew.
 */
#include "ui/commit_diff_view.h"

#include "toolkit/button.h"
#include "ui/diff_view.h"
#include "ui/draw_util.h"

namespace selvane::ui {

void draw_commit_diff(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& area) {
  view.commit_diff_rect = area;
  // Cleared before the early return, so with no diff open a press cannot land on the previous
  // frame's close control.
  view.commit_diff_close_rect = {};
  if (!app.commit_view.diff) return;
  const FileDiff& d = *app.commit_view.diff;
  const auto [header, body] = diff_panes(f, view, area);
  const double counts_w = draw_diff_counts(f, header, d);
  const char* close = "Close";
  const double w = text_width(f, close, ui_style(11.5, 1)) + 20;
  // The control ends 12 left of the counts, which end 16 from the header's right edge; the label
  // gets the room left of it, never under 40.
  const double right = header.x1 - 16 - counts_w - 12;
  view.commit_diff_close_rect = {right - w, header.y0 + 6, right, header.y1 - 6};
  vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 6, close, view.commit_diff_close_rect, false, false, 11.5,
                          vanto_ui::ButtonSize::Compact, vanto_ui::ButtonTone::Neutral);
  draw_diff_label(f, header, d, std::max(view.commit_diff_close_rect.x0 - header.x0 - 24, 40.0));
  // What a commit holds is history: nothing here stages, unstages or discards.
  draw_diff_body(f, app, view, d, body, app.commit_view.diff_scroll, DiffControls::ReadOnly);
}

bool click_commit_diff(app::SelvaneApp& app, const ViewState& view, double x, double y) {
  if (!view.commit_diff_close_rect.contains(x, y)) return false;
  app.close_commit_file();
  return true;
}

double max_commit_diff_scroll(const app::SelvaneApp& app, const ViewState& view) {
  return max_scroll_of(app, view, app.commit_view.diff ? &*app.commit_view.diff : nullptr);
}

void commit_diff_accessibility(const ViewState& view, std::vector<vanto_ui::a11y::AccessNode>& out) {
  vanto_ui::a11y::AccessNode node;
  node.role = vanto_ui::a11y::Role::Button;
  node.id = "git.commit-diff.close";
  node.name = "Close the file's diff";
  node.rect = view.commit_diff_close_rect;
  out.push_back(std::move(node));
}

}  // namespace selvane::ui
