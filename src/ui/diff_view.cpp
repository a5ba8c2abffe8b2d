/*
 * Paints the Changes and History diff panes and turns presses on them into staging and discarding.
 * draw_diff_side clears the frame's hit lists, picks the selected diff, draws the header, anchors
 * the scroll with place_diff, then hands off to draw_diff_body, which picks the unified or split
 * painter. The painters push hunk and line hits into ViewState, each carrying the hunk's digest;
 * click_diff and press_hunk_control match those digests against the current diff. Discarding takes
 * two presses: the first stores a PendingDiscard, drawing the question sets its shown flag, and a
 * later single press confirms.
 */
#include "ui/diff_view.h"

#include <algorithm>
#include <optional>

#include "repo/diff/diff_digest.h"
#include "repo/diff/shown_sizes.h"
#include "toolkit/button.h"
#include "toolkit/format.h"
#include "toolkit/syntax.h"
#include "ui/diff_place.h"
#include "ui/draw_util.h"
#include "ui/line_picking.h"
#include "ui/long_text.h"

namespace selvane::ui {
namespace {

namespace paint = vanto_ui::paint;
namespace surface = vanto_ui::surface;
namespace syn = vanto_ui::widget::code_editor::syntax;

// True at either end and at any byte that is not a UTF-8 continuation byte (10xxxxxx), so a cut
// there never splits a character.
bool on_char_boundary(std::string_view s, size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// Draws code text through the highlighter, span by span, as far as `room`
// reaches. The view does not scroll sideways, so the rest of a long line (a
// minified file is one line of megabytes) is never seen and never laid out.
// The highlighter gets the whole line: it bounds its own work, and a token
// cut at the edge keeps the colour it has at any width.
void draw_code(Frame& f, std::string_view line, double x, double y, double room, const std::string& token,
               bool highlight) {
  const auto st = mono(12.5);
  // `shown` is the byte length of the head that covering_head gives for `room`; no byte at or past
  // it is drawn.
  const size_t shown = f.text.covering_head(line, st, room);
  if (!highlight) {
    text(f, line.substr(0, shown), x, y, st, f.theme.text);
    return;
  }
  auto state = syn::SyntaxHighlighter::for_token_or_plain(token).start();
  for (const auto& span : state.highlight_line(line)) {
    // The walk ends at a span of class 255 or at one starting at or after `shown`.
    if (span.class_id == 255 || span.start >= shown) break;
    // A span whose ends fall inside a character or past the line is skipped, so no broken UTF-8
    // reaches the text call.
    if (!on_char_boundary(line, span.start) || !on_char_boundary(line, span.end) || span.end > line.size()) continue;
    // The last piece is cut at `shown`: a span 10..50 with shown 30 draws bytes 10 to 29.
    const std::string_view piece = line.substr(span.start, std::min(span.end, shown) - span.start);
    text(f, piece, x, y, st, syn::class_color(f.theme, span.class_id));
    x += text_width(f, piece, st);
  }
}

DiffMetrics metrics_for(Frame& f, const FileDiff& d, const vanto_ui::Theme& th) {
  DiffMetrics m;
  const double h = f.text.measure_styled("M", mono(12.5)).h;
  uint32_t largest = 0;
  for (const auto& l : d.lines) largest = std::max({largest, l.old_line.value_or(0), l.new_line.value_or(0)});
  // Gutters fit the widest line number on either side, with at least two digits: a largest number
  // of 1234 sizes each gutter to "0000".
  const size_t digits = std::max<size_t>(std::to_string(largest).size(), 2);
  const double nw = text_width(f, std::string(digits, '0'), mono(12.5));
  // The row is the "M" height plus 2, never under 18; dy centres the glyphs in it.
  m.line_height = std::max(h + 2, 18.0);
  m.dy = (m.line_height - h) / 2;
  // g1 and g2 are the right edges of the old and new number columns and tx is where the marker
  // starts; the minimums keep short numbers from collapsing the gutter.
  m.g1 = std::max(nw + 2 * th.space_row, 40.0);
  m.g2 = m.g1 + std::max(nw + 2 * th.space_row, 44.0);
  m.tx = std::max(m.g2 + 3 * th.space_row, 96.0);
  return m;
}

Color added_tint(const vanto_ui::Theme& t) { return t.positive.with_alpha(28 / 255.0); }
Color removed_tint(const vanto_ui::Theme& t) { return t.danger.with_alpha(28 / 255.0); }

void hunk_band(Frame& f, double x0, double x1, double y, double lh) {
  const auto& th = f.theme;
  paint::fill_rect(f.scene, f.transform, {x0, y, x1, y + lh}, th.surface);
  const Color edge = surface::edge_on(th, th.surface);
  paint::fill_rect(f.scene, f.transform, {x0, y, x1, y + 1}, edge);
  paint::fill_rect(f.scene, f.transform, {x0, y + lh - 1, x1, y + lh}, edge);
}

void right_aligned(Frame& f, const std::string& t, double right, double y, const TextStyle& s, Color c) {
  text(f, t, right - text_width(f, t, s), y, s, c);
}

// Area 0 is the staged section, so controls there unstage and elsewhere they stage.
bool selected_is_staged(const app::SelvaneApp& app) { return app.selected_area == 0; }

const ViewState::ShownDigests& digests_of(const app::SelvaneApp& app, ViewState& view, const FileDiff& d) {
  auto& cache = view.shown_digests;
  // Digests are recomputed only when the diff object, snapshot generation or diff revision
  // changes, so frames reuse them. Hits and pending discards compare against these values.
  if (cache.diff != &d || cache.generation != app.snapshot_generation || cache.revision != app.diff_revision) {
    cache.diff = &d;
    cache.generation = app.snapshot_generation;
    cache.revision = app.diff_revision;
    cache.file = diff_digest(d);
    cache.hunks.clear();
    for (size_t i = 0; i < d.hunks.size(); ++i) cache.hunks.push_back(hunk_digest(d, i));
  }
  return cache;
}

// The background of one unified line: tinted for an addition or a removal,
// a band for a header.
void paint_line_band(Frame& f, DiffLineKind kind, const Rect& body, double y, double height) {
  const auto& th = f.theme;
  switch (kind) {
    case DiffLineKind::Added:
      paint::fill_rect(f.scene, f.transform, {body.x0, y, body.x1, y + height}, added_tint(th));
      break;
    case DiffLineKind::Removed:
      paint::fill_rect(f.scene, f.transform, {body.x0, y, body.x1, y + height}, removed_tint(th));
      break;
    case DiffLineKind::FileHeader:
      paint::fill_rect(f.scene, f.transform, {body.x0, y, body.x1, y + height}, th.surface);
      break;
    case DiffLineKind::HunkHeader: hunk_band(f, body.x0, body.x1, y, height); break;
    // Context rows keep the page colour diff_panes painted.
    case DiffLineKind::Context: break;
  }
}

// A hunk header's buttons, from the right: stage or unstage the hunk, discard
// it (asked first; unstaged side only), then the picked lines' buttons.
// Returns the left edge of what it drew.
double draw_hunk_controls(Frame& f, app::SelvaneApp& app, ViewState& view, const FileDiff& d, size_t hunk, double y,
                          const Rect& body) {
  const auto& th = f.theme;
  const double line_height = view.diff_metrics.line_height;
  const bool staged = selected_is_staged(app);
  const bool hovered = app.hovered_hunk == hunk;
  const char* toggle_label = staged ? "Unstage hunk" : "Stage hunk";
  const double toggle_w = text_width(f, toggle_label, ui_style(11, 1)) + 20;
  // Buttons run right to left from the body's right edge, space_gap apart, inset 2 from the row's
  // top and bottom.
  const Rect toggle{body.x1 - th.space_gap - toggle_w, y + 2, body.x1 - th.space_gap, y + line_height - 2};
  vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 5, toggle_label, toggle, hovered, false, 11,
                          vanto_ui::ButtonSize::Compact,
                          hovered ? vanto_ui::ButtonTone::Accent : vanto_ui::ButtonTone::Neutral);
  const uint64_t digest = digests_of(app, view, d).hunks[hunk];
  // The hit keeps hunk index, area, path and digest, so a later press can find the same hunk even
  // after the indexes shift.
  view.hunk_hits.push_back({HunkHit::Toggle, toggle.intersect(body), hunk, app.selected_area, d.path, digest});
  double left = toggle.x0;
  if (!staged) {
    auto& ask = app.pending_discard;
    // The question shows only while the pending discard names this path and this hunk's digest;
    // drawing it sets shown, which confirming needs.
    const bool pending = ask.kind == app::PendingDiscard::Hunk && ask.path == d.path && ask.digest == digest;
    if (pending) ask.shown = true;
    const char* label = pending ? "Discard?" : "Discard";
    const double discard_w = text_width(f, label, ui_style(11, 1)) + 20;
    const Rect discard{toggle.x0 - th.space_gap - discard_w, y + 2, toggle.x0 - th.space_gap, y + line_height - 2};
    vanto_ui::Button::paint(
        f, vanto_ui::ButtonKind::Push, 5, label, discard, hovered, false, 11, vanto_ui::ButtonSize::Compact,
        pending || hovered ? vanto_ui::ButtonTone::Destructive : vanto_ui::ButtonTone::DestructiveAtRest);
    view.hunk_hits.push_back({HunkHit::Discard, discard.intersect(body), hunk, app.selected_area, d.path, digest});
    left = discard.x0;
  }
  // Line buttons continue leftward from the last button's left edge; their left edge bounds the
  // header text.
  return draw_line_buttons(f, app, view, d, hunk, digest, left - th.space_gap, y, line_height, body);
}

void draw_unified(Frame& f, app::SelvaneApp& app, ViewState& view, const FileDiff& d, const Rect& body, double scroll,
                  DiffControls controls) {
  const auto& th = f.theme;
  const DiffMetrics& m = view.diff_metrics;
  const bool highlight = app.settings.syntax_highlight;
  for (size_t i = 0; i < d.lines.size(); ++i) {
    const double y = body.y0 - scroll + static_cast<double>(i) * m.line_height;
    if (y + m.line_height < body.y0) continue;
    if (y > body.y1) break;  // lines below the body cost nothing
    const DiffLine& line = d.lines[i];
    const double ty = y + m.dy;
    paint_line_band(f, line.kind, body, y, m.line_height);
    // Only the Changes screen (Hunks controls) records hits and selection marks for pickable
    // lines; a commit diff records none.
    if (controls == DiffControls::Hunks && app::pickable(d, i)) {
      const Rect row{body.x0, y, body.x1, y + m.line_height};
      view.line_hits.push_back({row.intersect(body), i});
      draw_line_marks(f, app.line_selection, i, row, body.x0 + m.tx - th.space_row);
    }
    if (line.old_line) right_aligned(f, std::to_string(*line.old_line), body.x0 + m.g1, ty, mono(12.5), th.text_muted);
    if (line.new_line) right_aligned(f, std::to_string(*line.new_line), body.x0 + m.g2, ty, mono(12.5), th.text_muted);
    // A one-pixel divider just left of the marker column.
    paint::fill_rect(f.scene, f.transform,
                     {body.x0 + m.tx - th.space_row, y, body.x0 + m.tx - th.space_row + 1, y + m.line_height},
                     th.border);
    const char* marker = line.kind == DiffLineKind::Added ? "+" : line.kind == DiffLineKind::Removed ? "-" : " ";
    const Color marker_color = line.kind == DiffLineKind::Added     ? th.positive
                               : line.kind == DiffLineKind::Removed ? th.danger
                                                                    : th.text_muted;
    text(f, marker, body.x0 + m.tx, ty, mono(12.5), marker_color);
    const double x = body.x0 + m.tx + 14;
    if (line.kind == DiffLineKind::FileHeader) {
      text(f, line.text, x, ty, mono(12.5), th.text_muted);
    } else if (line.kind == DiffLineKind::HunkHeader) {
      double left = body.x1;
      // Controls go only on the header that opens its hunk, and only when that hunk index is in
      // range.
      const bool first_of_hunk =
          controls == DiffControls::Hunks && line.hunk < d.hunks.size() && d.hunks[line.hunk].first_line == i;
      if (first_of_hunk) left = draw_hunk_controls(f, app, view, d, line.hunk, y, body);
      // Header text is fitted into the room the controls leave, so it stops short of them.
      text_fit(f, line.text, x, ty, mono(12.5), th.info, left - th.space_gap - x);
    } else {
      draw_code(f, line.text, x, ty, body.x1 - x, d.syntax_token, highlight);
    }
  }
}

void draw_split(Frame& f, app::SelvaneApp& app, ViewState& view, const FileDiff& d, const Rect& body, double scroll,
                DiffControls controls) {
  const auto& th = f.theme;
  const DiffMetrics& m = view.diff_metrics;
  // The left half shows old lines and the right half new ones, split by a one-pixel divider at mx.
  const double mx = body.x0 + body.width() / 2;
  paint::fill_rect(f.scene, f.transform, {mx, body.y0, mx + 1, body.y1}, th.border);
  const auto rows = split_rows(d);
  for (size_t i = 0; i < rows.size(); ++i) {
    const double y = body.y0 - scroll + static_cast<double>(i) * m.line_height;
    if (y + m.line_height < body.y0) continue;
    if (y > body.y1) break;
    for (int side = 0; side < 2; ++side) {
      const DiffLine* line = side == 0 ? rows[i].left : rows[i].right;
      if (line == nullptr) continue;
      const double sx0 = side == 0 ? body.x0 : mx + 1, sx1 = side == 0 ? mx : body.x1;
      // A removal is tinted only on the left and an addition only on the right; a context row is
      // one line drawn on both sides.
      if (line->kind == DiffLineKind::Removed && side == 0)
        paint::fill_rect(f.scene, f.transform, {sx0, y, sx1, y + m.line_height}, removed_tint(th));
      if (line->kind == DiffLineKind::Added && side == 1)
        paint::fill_rect(f.scene, f.transform, {sx0, y, sx1, y + m.line_height}, added_tint(th));
      if (line->kind == DiffLineKind::FileHeader)
        paint::fill_rect(f.scene, f.transform, {sx0, y, sx1, y + m.line_height}, th.surface);
      if (line->kind == DiffLineKind::HunkHeader) hunk_band(f, sx0, sx1, y, m.line_height);
      // split_rows points into d.lines, so the pointer difference is the line's index.
      const size_t index = static_cast<size_t>(line - d.lines.data());
      if (controls == DiffControls::Hunks && app::pickable(d, index)) {
        const Rect cell{sx0, y, sx1, y + m.line_height};
        view.line_hits.push_back({cell.intersect(body), index});
        draw_line_marks(f, app.line_selection, index, cell, sx0 + m.g1 + th.space_row + 6);
      }
      // The hunk's controls, as the unified layout has them, at the right of
      // the new side's header row.
      double text_right = sx1;
      // Only the new side's header gets controls, so each hunk has one set.
      if (controls == DiffControls::Hunks && side == 1 && line->kind == DiffLineKind::HunkHeader &&
          line->hunk < d.hunks.size() && d.hunks[line->hunk].first_line == index)
        text_right = draw_hunk_controls(f, app, view, d, line->hunk, y, {sx0, body.y0, sx1, body.y1});
      const auto number = side == 0 ? line->old_line : line->new_line;
      if (number)
        right_aligned(f, std::to_string(*number), sx0 + m.g1 + th.space_row, y + m.dy, mono(12.5), th.text_muted);
      const double x = sx0 + m.g1 + th.space_row + 10;
      // Each side is clipped to its own half, so a long line stops at the divider.
      f.scene.push_clip(f.transform, {sx0, body.y0, sx1, body.y1});
      // A header is fitted only when controls were drawn beside it (text_right moved left of sx1).
      if (line->kind == DiffLineKind::HunkHeader && text_right < sx1)
        text_fit(f, line->text, x, y + m.dy, mono(12.5), th.info, text_right - th.space_gap - x);
      else if (line->kind == DiffLineKind::HunkHeader)
        text(f, line->text, x, y + m.dy, mono(12.5), th.info);
      else if (line->kind == DiffLineKind::FileHeader)
        text(f, line->text, x, y + m.dy, mono(12.5), th.text_muted);
      else
        draw_code(f, line->text, x, y + m.dy, sx1 - x, d.syntax_token, app.settings.syntax_highlight);
      f.scene.pop_clip();
    }
  }
}

}  // namespace

// Looks up the selected entry's diff in the snapshot, passing whether the area is 0 (staged); null
// when nothing is selected.
const FileDiff* selected_diff(const app::SelvaneApp& app) {
  const FileChange* selected = app.entry_at(app.selected_area, app.selected_index);
  if (selected == nullptr) return nullptr;
  return app.snapshot.diff_for(selected->path, app.selected_area == 0);
}

// Never under 36, whatever the UI font's line height.
double diff_header_height(Frame& f) { return std::max(line_height(f, ui_style(13, 1)) + 18, 36.0); }

// Pairs each run of removals with the run of additions right after it, row by row. The longer
// run's extra lines get an empty other side: three removals then one addition give (r1,a1),
// (r2,-), (r3,-). A lone addition has an empty left, and any other line fills both sides.
std::vector<SplitRow> split_rows(const FileDiff& d) {
  std::vector<SplitRow> rows;
  size_t i = 0;
  while (i < d.lines.size()) {
    if (d.lines[i].kind == DiffLineKind::Removed) {
      size_t r_end = i;
      while (r_end < d.lines.size() && d.lines[r_end].kind == DiffLineKind::Removed) ++r_end;
      size_t a_end = r_end;
      while (a_end < d.lines.size() && d.lines[a_end].kind == DiffLineKind::Added) ++a_end;
      const size_t removed = r_end - i, added = a_end - r_end;
      for (size_t k = 0; k < std::max(removed, added); ++k)
        rows.push_back({k < removed ? &d.lines[i + k] : nullptr, k < added ? &d.lines[r_end + k] : nullptr});
      i = a_end;
    } else if (d.lines[i].kind == DiffLineKind::Added) {
      rows.push_back({nullptr, &d.lines[i]});
      ++i;
    } else {
      rows.push_back({&d.lines[i], &d.lines[i]});
      ++i;
    }
  }
  return rows;
}

// The header takes diff_header_height from the top and the body the rest. Both rects go into
// ViewState, where max_scroll_of reads the header's height, and both backgrounds are painted here.
DiffPanes diff_panes(Frame& f, ViewState& view, const Rect& area) {
  const auto& th = f.theme;
  const double Dh = diff_header_height(f);
  const Rect header{area.x0, area.y0, area.x1, area.y0 + Dh};
  const Rect body{area.x0, area.y0 + Dh, area.x1, area.y1};
  view.diff_header_rect = header;
  view.diff_body_rect = body;
  paint::fill_rect(f.scene, f.transform, header, th.surface);
  divider_h(f, header.x0, header.x1, header.y1 - 1, surface::edge_on(th, th.surface));
  paint::fill_rect(f.scene, f.transform, body, th.page);
  return {header, body};
}

// Returns the counts' width so callers can place their controls to its left.
double draw_diff_counts(Frame& f, const Rect& header, const FileDiff& d) {
  size_t added = 0, removed = 0;
  for (const auto& l : d.lines) {
    added += l.kind == DiffLineKind::Added;
    removed += l.kind == DiffLineKind::Removed;
  }
  const std::string counts = "+" + std::to_string(added) + "  \u2212" + std::to_string(removed);
  const double counts_w = text_width(f, counts, mono(12));
  text(f, counts, header.x1 - 16 - counts_w, centred_top(f, mono(12), header.y0, header.height()), mono(12),
       f.theme.text_muted);
  return counts_w;
}

void draw_diff_label(Frame& f, const Rect& header, const FileDiff& d, double width) {
  // A renamed file reads "old  →  new".
  const std::string label = shown(d.old_path ? *d.old_path + "  \u2192  " + d.path : d.path);
  text_fit(f, label, header.x0 + 16, centred_top(f, ui_style(13, 1), header.y0, header.height()), ui_style(13, 1),
           f.theme.text, width);
}

namespace {

// A file left unread for its size says how large it is and, on the Changes
// screen, offers to read it (as far as kLargestShownOnRequest).
void draw_unshown_diff(Frame& f, const app::SelvaneApp& app, ViewState& view, const FileDiff& d, const Rect& body,
                       DiffControls controls) {
  const auto& th = f.theme;
  const double x = body.x0 + 24;
  text(f, "Large file, " + vanto_ui::format::bytes(d.unshown_size) + ": its diff is not read at once", x, body.y0 + 24,
       ui_style(14), th.text_muted);
  // Past kLargestShownOnRequest only the advice appears, with no button.
  if (d.unshown_size > static_cast<uint64_t>(kLargestShownOnRequest)) {
    text(f, "Too large to show here; open it in an editor", x, body.y0 + 52, ui_style(12.5), th.text_muted);
    return;
  }
  // Only the Changes screen offers to read it; a commit diff shows the size alone.
  if (controls != DiffControls::Hunks) return;
  const bool reading = app.large_diff_pending(DiffKey{d.path, app.selected_area == 0});
  const char* label = reading ? "Reading\u2026" : "Show diff";
  // The width is measured on "Reading…" whatever the label is, so the button keeps its size when
  // pressed.
  const double w = text_width(f, "Reading\u2026", ui_style(12, 1)) + 28;
  view.show_large_diff_rect = Rect{x, body.y0 + 54, x + w, body.y0 + 82}.intersect(body);
  vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 6, label, view.show_large_diff_rect, false, reading, 12,
                          vanto_ui::ButtonSize::Compact, vanto_ui::ButtonTone::Neutral);
}

}  // namespace

void draw_diff_body(Frame& f, app::SelvaneApp& app, ViewState& view, const FileDiff& d, const Rect& body, double scroll,
                    DiffControls controls) {
  const auto& th = f.theme;
  // These three cases return before the metrics are set, so view.diff_metrics keeps what the last
  // drawn diff left.
  if (d.unshown_size != 0) {
    draw_unshown_diff(f, app, view, d, body, controls);
    return;
  }
  if (d.is_binary) {
    text(f, "Binary file — no textual diff", body.x0 + 24, body.y0 + 24, ui_style(14), th.text_muted);
    return;
  }
  if (d.lines.empty()) {
    text(f, "No changes to display", body.x0 + 24, body.y0 + 24, ui_style(14), th.text_muted);
    return;
  }
  view.diff_metrics = metrics_for(f, d, th);
  f.scene.push_clip(f.transform, body);
  if (app.settings.diff_layout == app::DiffLayout::Split)
    draw_split(f, app, view, d, body, scroll, controls);
  else
    draw_unified(f, app, view, d, body, scroll, controls);
  f.scene.pop_clip();
}

void draw_diff_side(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& area) {
  const auto& th = f.theme;
  // Hits and control rects are cleared before drawing, so a press finds only controls this frame
  // drew; with no selection they stay empty.
  view.hunk_hits.clear();
  view.line_hits.clear();
  view.discard_file_rect = {};
  view.show_large_diff_rect = {};
  const auto [header, body] = diff_panes(f, view, area);
  const double Dh = header.height();

  const FileDiff* d = selected_diff(app);
  if (d == nullptr) {
    text(f, "Select a file to view its diff", header.x0 + 16, centred_top(f, ui_style(13), header.y0, Dh), ui_style(13),
         th.text_muted);
    return;
  }
  keep_picked_lines_of(app, *d, digests_of(app, view, *d).file);
  // An unread file has no counts to show (they would read "+0 -0").
  const double counts_w = d->unshown_size != 0 ? 0.0 : draw_diff_counts(f, header, *d);
  // The label gets the header's width less the counts and 44 of margin, never under 40.
  double limit_w = std::max(header.x1 - header.x0 - counts_w - 44, 40.0);
  // Discarding a whole file is offered only outside the staged section and in a real repository.
  if (app.selected_area != 0 && app.is_real_repository()) {
    auto& ask = app.pending_discard;
    const bool confirming = ask.kind == app::PendingDiscard::WholeFile && ask.path == d->path &&
                            ask.digest == digests_of(app, view, *d).file;
    if (confirming) ask.shown = true;
    const char* label = confirming ? "Discard file?" : "Discard file";
    const double w = text_width(f, label, ui_style(11.5, 1)) + 20;
    const double right = header.x1 - 16 - counts_w - 12;
    view.discard_file_rect = {right - w, header.y0 + 6, right, header.y0 + Dh - 6};
    vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 6, label, view.discard_file_rect, false, false, 11.5,
                            vanto_ui::ButtonSize::Compact,
                            confirming ? vanto_ui::ButtonTone::Destructive : vanto_ui::ButtonTone::DestructiveAtRest);
    limit_w = std::max(view.discard_file_rect.x0 - header.x0 - 24, 40.0);
  }
  draw_diff_label(f, header, *d, limit_w);
  // place_diff runs before the body is drawn, so the body draws at the restored scroll.
  place_diff(app, view, *d);
  draw_diff_body(f, app, view, *d, body, app.diff_scroll, DiffControls::Hunks);
}

uint64_t shown_file_digest(const app::SelvaneApp& app, ViewState& view, const FileDiff& d) {
  return digests_of(app, view, d).file;
}

uint64_t shown_hunk_digest(const app::SelvaneApp& app, ViewState& view, const FileDiff& d, size_t hunk) {
  const auto& hunks = digests_of(app, view, d).hunks;
  // 0 for a hunk index past the diff's hunks.
  return hunk < hunks.size() ? hunks[hunk] : 0;
}

const HunkHit* hunk_at(const ViewState& view, double x, double y) {
  // Entries are searched in the order they were drawn, and the first that contains the point wins.
  for (const HunkHit& h : view.hunk_hits)
    if (h.rect.contains(x, y)) return &h;
  return nullptr;
}

namespace {

// The hunk of the selected diff that the hit showed: the same index when it
// is unchanged, else the one hunk with the same lines (an earlier hunk staged
// in between shifts the indexes).
std::optional<size_t> shown_hunk_now(const app::SelvaneApp& app, ViewState& view, const FileDiff& d,
                                     const HunkHit& hit) {
  // A hit from another file or section matches no hunk.
  if (d.path != hit.path || app.selected_area != hit.area) return std::nullopt;
  const auto& digests = digests_of(app, view, d).hunks;
  if (hit.hunk < digests.size() && digests[hit.hunk] == hit.digest) return hit.hunk;
  std::optional<size_t> found;
  for (size_t i = 0; i < digests.size(); ++i) {
    if (digests[i] != hit.digest) continue;
    if (found) return std::nullopt;  // two identical hunks: which one was meant is unknowable
    found = i;
  }
  // nullopt when no hunk has the digest.
  return found;
}

constexpr const char* kDiffMoved = "the diff changed before the click arrived; nothing was done";

}  // namespace

void ask_to_discard_file(app::SelvaneApp& app) {
  if (const FileDiff* d = selected_diff(app))
    app.pending_discard = {app::PendingDiscard::WholeFile, 0, d->path, diff_digest(*d), false};
}

bool click_diff(app::SelvaneApp& app, ViewState& view, double x, double y, int clicks) {
  auto& ask = app.pending_discard;
  const FileDiff* d = selected_diff(app);
  if (view.show_large_diff_rect.contains(x, y)) {
    // Reading it changes nothing but the view: a second press does no harm.
    app.show_large_diff();
    return true;
  }
  if (view.discard_file_rect.contains(x, y)) {
    // With no selected diff the press is taken and nothing happens.
    if (d == nullptr) return true;
    // A first press only asks; the frame that draws the question sets shown.
    if (ask.kind != app::PendingDiscard::WholeFile) {
      ask_to_discard_file(app);
      return true;
    }
    // Confirming takes a second, separate press on the question once it has
    // been drawn: the second press of a double-click never confirms.
    if (clicks > 1 || !ask.shown) return true;
    // Confirming needs the same path and file digest as when asked; either way the question is
    // cleared, and a mismatch only posts a notice.
    const bool same = ask.path == d->path && ask.digest == digests_of(app, view, *d).file;
    ask = {};
    if (!same) {
      app.notice = kDiffMoved;
      return true;
    }
    app.discard_entry(app.selected_area, app.selected_index);
    return true;
  }
  if (const HunkHit* hit = hunk_at(view, x, y)) {
    press_hunk_control(app, view, *hit, clicks);
    return true;
  }
  return false;
}

void press_hunk_control(app::SelvaneApp& app, ViewState& view, const HunkHit& hit, int clicks) {
  auto& ask = app.pending_discard;
  const FileDiff* d = selected_diff(app);
  const std::optional<size_t> hunk = d ? shown_hunk_now(app, view, *d, hit) : std::nullopt;
  // A hit whose hunk cannot be found now clears any question and posts the notice instead of
  // acting.
  if (!hunk) {
    ask = {};
    app.notice = kDiffMoved;
    return;
  }
  if (hit.kind == HunkHit::StageLines || hit.kind == HunkHit::DiscardLines) {
    press_line_button(app, hit, *hunk, clicks);
  } else if (hit.kind == HunkHit::Toggle) {
    // Staging or unstaging a hunk cancels any pending discard.
    ask = {};
    app.stage_hunk(app.selected_area, app.selected_index, *hunk);
  } else if (ask.kind == app::PendingDiscard::Hunk && ask.path == hit.path && ask.digest == hit.digest) {
    if (clicks > 1 || !ask.shown) return;
    ask = {};
    app.discard_hunk_of(app.selected_area, app.selected_index, *hunk);
  } else {
    // Otherwise the press asks, storing the hunk's index as it is now.
    ask = {app::PendingDiscard::Hunk, *hunk, hit.path, hit.digest, false};
  }
}

double max_diff_scroll(const app::SelvaneApp& app, const ViewState& view) {
  return max_scroll_of(app, view, selected_diff(app));
}

double max_scroll_of(const app::SelvaneApp& app, const ViewState& view, const FileDiff* d) {
  const double count = d ? static_cast<double>(d->lines.size()) : 0;
  const double Dh = view.diff_header_rect.height();
  // Content is lines times row height plus 8 plus the header; the view is the window less
  // view.header_height. 100 lines at 20, header 40, window 800, view header 60 give 2000 + 8 + 40
  // - 740 = 1308, never below 0.
  return std::max(count * view.diff_metrics.line_height + 8 + Dh - (app.window_rect.height() - view.header_height),
                  0.0);
}

void diff_accessibility(const app::SelvaneApp& app, const ViewState& view,
                        std::vector<vanto_ui::a11y::AccessNode>& out) {
  // The pickable lines on screen, picked or not: a press picks one alone.
  if (const FileDiff* d = selected_diff(app)) {
    for (const auto& hit : view.line_hits) {
      // Hits naming a line past the current diff's end are skipped.
      if (hit.line >= d->lines.size()) continue;
      const DiffLine& line = d->lines[hit.line];
      vanto_ui::a11y::AccessNode node;
      node.role = vanto_ui::a11y::Role::ListItem;
      node.rect = hit.rect;
      node.id = "git.diff-line:" + std::to_string(hit.line);
      // A line's first KiB: a line of a minified file is megabytes, which no
      // one listens to and the tree would copy at every turn.
      node.name =
          (line.kind == DiffLineKind::Added ? "Added line: " : "Removed line: ") + std::string(row_head(line.text));
      // Marked selected only when the line selection belongs to this file.
      node.selected = app.line_selection.path == d->path && app.line_selection.has(hit.line);
      out.push_back(std::move(node));
    }
  }
  for (const HunkHit& h : view.hunk_hits) {
    vanto_ui::a11y::AccessNode node;
    node.role = vanto_ui::a11y::Role::Button;
    node.rect = h.rect;
    const bool lines = h.kind == HunkHit::StageLines || h.kind == HunkHit::DiscardLines;
    const bool toggle = h.kind == HunkHit::Toggle || h.kind == HunkHit::StageLines;
    // Ids and names follow the hit's kind: a Toggle on hunk 2 outside the staged section gives
    // "git.hunk:2:Toggle" and "Stage hunk", and DiscardLines gives "git.lines:2:Discard" and
    // "Discard lines".
    node.id = std::string(lines ? "git.lines:" : "git.hunk:") + std::to_string(h.hunk) + ":" +
              (toggle ? "Toggle" : "Discard");
    const char* what = lines ? " lines" : " hunk";
    node.name = std::string(!toggle ? "Discard" : app.selected_area == 0 ? "Unstage" : "Stage") + what;
    out.push_back(std::move(node));
  }
}

}  // namespace selvane::ui
