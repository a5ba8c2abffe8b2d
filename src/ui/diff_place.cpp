/*
 * Keeps the Changes diff's scroll anchored to a hunk across re-reads. When the stored place is
 * marked moved, place_diff turns that hunk and offset back into app.diff_scroll against the
 * current rows. It then records a new place: the first hunk whose last row reaches below the
 * view's top, with the scroll's offset from that hunk's first row. Row numbers come from
 * split_rows in the split layout and equal line indexes otherwise.
 */
#include "ui/diff_place.h"

#include <algorithm>

#include "ui/diff_view.h"

namespace selvane::ui {

namespace {

// Row of every line, worked out in one pass: a frame asks for every hunk.
std::vector<size_t> rows_of_lines(const app::SelvaneApp& app, const FileDiff& d) {
  std::vector<size_t> rows(d.lines.size());
  if (app.settings.diff_layout != app::DiffLayout::Split) {
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
    return rows;
  }
  std::vector<bool> seen(d.lines.size());
  const auto split = split_rows(d);
  for (size_t r = 0; r < split.size(); ++r)
    for (const DiffLine* side : {split[r].left, split[r].right}) {
      if (side == nullptr) continue;
      const auto i = static_cast<size_t>(side - d.lines.data());
      // A context line is both sides of its row, and only the first row met for a line is kept.
      if (!seen[i]) rows[i] = r, seen[i] = true;
    }
  return rows;
}

}  // namespace

size_t diff_row_of(const app::SelvaneApp& app, const FileDiff& d, size_t line) {
  if (app.settings.diff_layout != app::DiffLayout::Split) return line;
  const auto rows = split_rows(d);
  for (size_t r = 0; r < rows.size(); ++r)
    if (rows[r].left == &d.lines[line] || rows[r].right == &d.lines[line]) return r;
  // 0 when no split row shows the line.
  return 0;
}

void place_diff(app::SelvaneApp& app, const ViewState& view, const FileDiff& d) {
  auto& place = app.diff_place;
  const double lh = view.diff_metrics.line_height;
  if (d.hunks.empty() || d.lines.empty() || lh <= 0) {
    place.reset();
    return;
  }
  const std::vector<size_t> rows = rows_of_lines(app, d);
  // Clamped to the last row, so an end index one past the last line still maps to a row.
  const auto top_of = [&](size_t line) { return static_cast<double>(rows[std::min(line, rows.size() - 1)]) * lh; };
  if (place && place->moved && place->hunk < d.hunks.size())
    app.diff_scroll =
        std::clamp(top_of(d.hunks[place->hunk].first_line) + place->offset, 0.0, max_diff_scroll(app, view));
  // The first hunk not wholly above the top of the view.
  size_t hunk = d.hunks.size() - 1;
  for (size_t h = 0; h < d.hunks.size(); ++h) {
    // An empty hunk (end_line equal to first_line) is treated as its first line.
    const size_t last = std::max(d.hunks[h].end_line, d.hunks[h].first_line + 1) - 1;
    if (top_of(last) + lh > app.diff_scroll) {
      hunk = h;
      break;
    }
  }
  place = app::SelvaneApp::DiffPlace{hunk, app.diff_scroll - top_of(d.hunks[hunk].first_line), false};
}

}  // namespace selvane::ui
