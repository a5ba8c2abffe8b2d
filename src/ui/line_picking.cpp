/*
 * Lets the user pick single lines of the selected file's diff and act on them. Pointer presses,
 * drags and line-cursor keys change the application's line selection; the diff drawing calls
 * draw_line_marks per row and draw_line_buttons per hunk header, and presses on those buttons
 * stage, unstage or discard the picked lines. press_lines, drag_lines, line_key and
 * press_cursor_hunk first call picking_diff, which adopts the selection against the diff now
 * shown. Discarding lines takes two steps: a first press records app.pending_discard, drawing the
 * buttons marks it shown, and only a later separate press discards.
 */
#include "ui/line_picking.h"

#include <algorithm>
#include <optional>

#include "toolkit/button.h"
#include "ui/diff_place.h"
#include "ui/diff_view.h"
#include "ui/draw_util.h"

namespace selvane::ui {
namespace {

namespace paint = vanto_ui::paint;

// "Stage" with 1 gives "Stage 1 line"; with 3, "Stage 3 lines".
std::string lines_label(const char* verb, size_t count) {
  return std::string(verb) + " " + std::to_string(count) + (count == 1 ? " line" : " lines");
}

// The first recorded line hit whose rectangle holds the point, or null.
const ViewState::LineHit* line_hit_at(const ViewState& view, double x, double y) {
  for (const auto& hit : view.line_hits)
    if (hit.rect.contains(x, y)) return &hit;
  return nullptr;
}

// The selected file's diff with the picked lines made its own.
const FileDiff* picking_diff(app::SelvaneApp& app, ViewState& view) {
  const FileDiff* d = selected_diff(app);
  // A binary diff has no lines to pick.
  if (d == nullptr || d->is_binary) return nullptr;
  app::adopt(app.line_selection, *d, app.selected_area, shown_file_digest(app, view, *d));
  return d;
}

void reveal_line(app::SelvaneApp& app, const ViewState& view, const FileDiff& d, size_t line) {
  const double lh = view.diff_metrics.line_height;
  // The line's drawn row times the row height is its top in scroll space: row 50 at 20 px is 1000.
  const double top = static_cast<double>(diff_row_of(app, d, line)) * lh;
  const double height = view.diff_body_rect.height();
  // Scrolls just enough: to the line's top when above the view, or until its bottom meets the
  // view's bottom; with top 1000, height 400 and scroll 0 the scroll becomes 620.
  if (top < app.diff_scroll) app.diff_scroll = top;
  if (top + lh > app.diff_scroll + height) app.diff_scroll = top + lh - height;
  app.diff_scroll = std::clamp(app.diff_scroll, 0.0, max_diff_scroll(app, view));
}

void reveal_cursor(app::SelvaneApp& app, const ViewState& view, const FileDiff& d) {
  if (app.line_selection.cursor) reveal_line(app, view, d, *app.line_selection.cursor);
}

}  // namespace

void keep_picked_lines_of(app::SelvaneApp& app, const FileDiff& d, uint64_t file_digest) {
  app::adopt(app.line_selection, d, app.selected_area, file_digest);
}

void draw_line_marks(Frame& f, const app::LineSelection& picked, size_t line, const Rect& row, double gutter_right) {
  const auto& th = f.theme;
  // A picked line gets a tint over the gutter and a 3 px accent bar.
  if (picked.has(line)) {
    paint::fill_rect(f.scene, f.transform, {row.x0, row.y0, gutter_right, row.y1}, vanto_ui::Colors::lift(th, 0.72));
    paint::fill_rect(f.scene, f.transform, {row.x0, row.y0, row.x0 + 3, row.y1}, th.accent);
  }
  // The cursor line gets a 1 px accent outline on all four sides.
  if (picked.cursor == line) {
    const Color edge = th.accent;
    paint::fill_rect(f.scene, f.transform, {row.x0, row.y0, row.x1, row.y0 + 1}, edge);
    paint::fill_rect(f.scene, f.transform, {row.x0, row.y1 - 1, row.x1, row.y1}, edge);
    paint::fill_rect(f.scene, f.transform, {row.x0, row.y0, row.x0 + 1, row.y1}, edge);
    paint::fill_rect(f.scene, f.transform, {row.x1 - 1, row.y0, row.x1, row.y1}, edge);
  }
}

double draw_line_buttons(Frame& f, app::SelvaneApp& app, ViewState& view, const FileDiff& d, size_t hunk,
                         uint64_t hunk_digest, double right, double y, double lh, const Rect& clip) {
  const size_t count = app::positions_in_hunk(app.line_selection, d, hunk).size();
  if (count == 0) return right;
  const auto& th = f.theme;
  // Area 0 is the staged side: its button unstages, and no discard is offered.
  const bool staged = app.selected_area == 0;
  const bool hovered = app.hovered_hunk == hunk;
  const std::string toggle_label = lines_label(staged ? "Unstage" : "Stage", count);
  const double tw = text_width(f, toggle_label, ui_style(11, 1)) + 20;
  const Rect toggle{right - tw, y + 2, right, y + lh - 2};
  vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 5, toggle_label, toggle, hovered, false, 11,
                          vanto_ui::ButtonSize::Compact, vanto_ui::ButtonTone::Accent);
  // Cut to the clip so a press outside the visible diff never lands on a half-hidden button.
  view.hunk_hits.push_back({HunkHit::StageLines, toggle.intersect(clip), hunk, app.selected_area, d.path, hunk_digest});
  if (staged) return toggle.x0;
  auto& ask = app.pending_discard;
  // The question is this hunk's only when kind, path and digest all match; drawing it sets
  // `shown`, which press_line_button needs before it discards.
  const bool pending = ask.kind == app::PendingDiscard::Lines && ask.path == d.path && ask.digest == hunk_digest;
  if (pending) ask.shown = true;
  const std::string label = lines_label("Discard", count) + (pending ? "?" : "");
  const double dw = text_width(f, label, ui_style(11, 1)) + 20;
  const Rect discard{toggle.x0 - th.space_gap - dw, y + 2, toggle.x0 - th.space_gap, y + lh - 2};
  vanto_ui::Button::paint(
      f, vanto_ui::ButtonKind::Push, 5, label, discard, hovered, false, 11, vanto_ui::ButtonSize::Compact,
      pending || hovered ? vanto_ui::ButtonTone::Destructive : vanto_ui::ButtonTone::DestructiveAtRest);
  view.hunk_hits.push_back(
      {HunkHit::DiscardLines, discard.intersect(clip), hunk, app.selected_area, d.path, hunk_digest});
  return discard.x0;
}

bool press_lines(app::SelvaneApp& app, ViewState& view, double x, double y, const vanto_ui::Modifiers& mods) {
  const ViewState::LineHit* hit = line_hit_at(view, x, y);
  if (hit == nullptr) return false;
  const FileDiff* d = picking_diff(app, view);
  if (d == nullptr) return false;
  auto& picked = app.line_selection;
  if (mods.shift)
    app::pick_run(picked, *d, hit->line);
  else if (mods.ctrl)
    app::toggle(picked, *d, hit->line);
  else
    app::pick_only(picked, *d, hit->line);
  // Changing the pick drops any open discard question, so it never applies to lines it was not
  // asked about.
  app.pending_discard = {};
  // A Ctrl press starts no drag, so motion after it builds no run.
  view.dragging_lines = !mods.ctrl;
  return true;
}

bool drag_lines(app::SelvaneApp& app, ViewState& view, double x, double y) {
  if (!view.dragging_lines) return false;
  const ViewState::LineHit* hit = line_hit_at(view, x, y);
  const FileDiff* d = hit ? picking_diff(app, view) : nullptr;
  // Motion within the cursor's own row changes nothing.
  if (d == nullptr || app.line_selection.cursor == hit->line) return false;
  app::pick_run(app.line_selection, *d, hit->line);
  return true;
}

void press_line_button(app::SelvaneApp& app, const HunkHit& hit, size_t hunk, int clicks) {
  auto& ask = app.pending_discard;
  if (hit.kind == HunkHit::StageLines) {
    ask = {};
    return app.apply_picked_lines(hunk, app.selected_area == 0 ? LineAction::Unstage : LineAction::Stage);
  }
  const bool asked = ask.kind == app::PendingDiscard::Lines && ask.path == hit.path && ask.digest == hit.digest;
  // A first press, or one for another path or hunk content, only asks; `shown` stays false until
  // the next draw.
  if (!asked) {
    ask = {app::PendingDiscard::Lines, hunk, hit.path, hit.digest, false};
    return;
  }
  // As for a hunk: a second, separate press once the question was drawn.
  if (clicks > 1 || !ask.shown) return;
  ask = {};
  app.apply_picked_lines(hunk, LineAction::Discard);
}

bool line_key(app::SelvaneApp& app, ViewState& view, const vanto_ui::KeyEvent& key) {
  using vanto_ui::Key;
  const FileDiff* d = picking_diff(app, view);
  if (d == nullptr) return false;
  auto& picked = app.line_selection;
  const bool space = key.key == Key::Character && key.text == " ";
  // Places cursor and anchor together on the first pickable line, taking the key even when there
  // is none.
  if (key.key == Key::Right && !picked.cursor) {
    picked.cursor = picked.anchor = app::next_pickable(picked, *d, 1);
    reveal_cursor(app, view, *d);
    return true;
  }
  if (!picked.cursor) {
    // Without a cursor only Escape does anything, and only when lines are picked.
    if (key.key != Key::Escape || picked.lines.empty()) return false;
    picked.lines.clear();
    return true;
  }
  if (key.key == Key::Up || key.key == Key::Down) {
    const auto next = app::next_pickable(picked, *d, key.key == Key::Down ? 1 : -1);
    // At either end the key is still taken.
    if (!next) return true;
    if (key.mods.shift) {
      app::pick_run(picked, *d, *next);
      app.pending_discard = {};
    } else {
      // A plain move leaves the pick alone, so a later Shift run starts from here.
      picked.cursor = picked.anchor = *next;
    }
    reveal_cursor(app, view, *d);
    return true;
  }
  if (space) {
    // A held Space toggles once, not on every repeat.
    if (!key.repeat) app::toggle(picked, *d, *picked.cursor);
    app.pending_discard = {};
    return true;
  }
  if (key.key == Key::Escape) {
    picked.lines.clear();
    picked.cursor = picked.anchor = std::nullopt;
    app.pending_discard = {};
    return true;
  }
  return false;
}

std::optional<bool> press_cursor_hunk(app::SelvaneApp& app, ViewState& view, HunkHit::Kind kind, bool repeat) {
  const FileDiff* d = picking_diff(app, view);
  const auto& cursor = app.line_selection.cursor;
  // Nullopt whenever the cursor names no line and hunk of this diff, so later rows are asked.
  if (d == nullptr || !cursor || *cursor >= d->lines.size()) return std::nullopt;
  const size_t hunk = d->lines[*cursor].hunk;
  if (hunk >= d->hunks.size()) return std::nullopt;
  const bool staged = app.selected_area == 0;
  // A held key and a staged-side discard are refused rather than passed on.
  if (repeat || (kind == HunkHit::Discard && staged)) return false;
  if (kind == HunkHit::StageLines && app::positions_in_hunk(app.line_selection, *d, hunk).empty()) return false;
  const HunkHit hit{kind, {}, hunk, app.selected_area, d->path, shown_hunk_digest(app, view, *d, hunk)};
  if (kind == HunkHit::Discard) {
    // The question is asked on the hunk's header, which must be on screen
    // for the next press to be taken as the answer. (Only asking leaves `d`
    // valid: a stage or a discard reads the diff again.)
    const bool asking =
        app.pending_discard.kind != app::PendingDiscard::Hunk || app.pending_discard.digest != hit.digest;
    if (asking) reveal_line(app, view, *d, d->hunks[hunk].first_line);
  }
  // One click, so each key press counts as a separate press.
  press_hunk_control(app, view, hit, 1);
  return true;
}

}  // namespace selvane::ui
