/*
 * Draws the Branches & Remotes screen each frame and turns presses, scrolls and accessibility
 * queries into app actions. draw_refs_screen clears the recorded hits, paints the top band, then
 * draws four cards through section_card and one draw function per card; each control's spot is
 * saved in view.ref_hits, which click_refs_screen, remote_button_at and refs_accessibility read
 * later, so they always describe the last drawn frame. card_rows keeps each card's first shown row
 * in app.card_first_row and its size in view.cards, which scroll_refs_card and refs_card_page
 * read. A pending branch delete lives in app.pending_branch_delete: drawing marks it shown, a
 * press keeps or drops it.
 */
#include "ui/refs_view.h"

#include "repo/text.h"
#include "toolkit/button.h"
#include "ui/draw_util.h"
#include "ui/long_text.h"

namespace selvane::ui {
namespace {

namespace paint = vanto_ui::paint;
namespace surface = vanto_ui::surface;
using vanto_ui::Colors::lift;

// The card's frame, title and count; returns the inner rectangle for rows.
Rect section_card(Frame& f, const Rect& r, const char* title, size_t count) {
  // The title row is 40 high and the count sits in a pill just after the title; rows start 48
  // below the card's top (the row plus a gap under the divider) and stop 12 above its bottom, so a
  // card at y0 = 100 puts its first row area at 148.
  const auto& th = f.theme;
  surface::card(f.scene, f.transform, r, th.surface, 10, th);
  const auto ts = ui_style(13, 2);
  text(f, title, r.x0 + 16, centred_top(f, ts, r.y0, 40), ts, th.text);
  const std::string n = std::to_string(count);
  // At least 18 high; a corner radius of half the height makes the badge a pill.
  const double bh = std::max(line_height(f, ui_style(12, 1)) + 2.5, 18.0);
  const double bx = r.x0 + 16 + text_width(f, title, ts) + 8;
  const double bw = text_width(f, n, ui_style(12)) + 12;
  const double by = r.y0 + (40 - bh) / 2;
  surface::card(f.scene, f.transform, {bx, by, bx + bw, by + bh}, lift(th, 0.72), bh / 2, th);
  text(f, n, bx + 6, centred_top(f, ui_style(12), by, bh), ui_style(12), th.text_muted);
  divider_h(f, r.x0 + 12, r.x1 - 12, r.y0 + 40, lift(th, 0.35));
  return {r.x0, r.y0 + 48, r.x1, r.y1 - 12};
}

// Clipping to the card's inner rectangle means a row cut off at the card's edge only takes presses
// in its visible part, and a row wholly outside is not recorded at all.
void add_hit(ViewState& view, RefHit hit, const Rect& clip) {
  hit.rect = hit.rect.intersect(clip);
  if (!hit.rect.is_empty()) view.ref_hits.push_back(std::move(hit));
}

// Past this a card's rows would spread into lines too long to read across:
// on a very wide window the grid keeps this width and the rest stays page.
constexpr double kMaxCardWidth = 720;

// These values index app.card_first_row and view.cards, and scroll_refs_card walks view.cards by
// the same index.
enum Card : size_t { kBranches = 0, kTags = 1, kStashes = 2, kRemotes = 3 };

// The rows of one card: `pitch` apart from the inner top, as many as fit
// with `row_height` of room, starting at the card's first shown row (kept
// within bounds here, so a reload that shortens the list cannot strand it).
// A card with more rows than it shows says so with a scroll bar.
template <typename Row, typename DrawRow>
void card_rows(Frame& f, app::SelvaneApp& app, ViewState& view, Card card, const Rect& in, const std::vector<Row>& rows,
               double pitch, double row_height, DrawRow draw_row) {
  // Room is what is left below the 4-pixel top margin once the first row has its height; each
  // further pitch fits one more. Example: inner height 200, pitch 26, row height 18 gives room
  // 178, 178 / 26 = 6, so 7 rows; a negative room shows none.
  const double room = in.y1 - (in.y0 + 4) - row_height;
  const size_t visible = room < 0 ? 0 : static_cast<size_t>(room / pitch) + 1;
  size_t& first = app.card_first_row[card];
  // With 10 rows and 7 visible the first row is at most 3; when all rows fit it becomes 0.
  first = std::min(first, rows.size() > visible ? rows.size() - visible : 0);
  // Recorded for scroll_refs_card and refs_card_page, which act on the next input.
  view.cards[card] = {in, rows.size(), visible};
  double y = in.y0 + 4;
  for (size_t i = first; i < rows.size() && i < first + visible; ++i, y += pitch) draw_row(rows[i], y);
  // No bar when everything fits or nothing shows; past this point rows.size() - visible is never
  // zero, so the division below is safe from that case.
  if (rows.size() <= visible || visible == 0) return;
  const Rect track{in.x1 - 8, in.y0 + 4, in.x1 - 4, in.y1 - 2};
  if (track.height() < 8) return;
  const double share = static_cast<double>(visible) / static_cast<double>(rows.size());
  // The thumb's share of the track matches the share of rows shown, but never under 12 so it stays
  // visible on long lists. Example: track 100 high, 7 of 20 rows shown gives a 35-high thumb; with
  // the first row at its last value (13) it sits at the bottom, 65 below the track's top.
  const double thumb_h = std::max(track.height() * share, 12.0);
  const double along = static_cast<double>(first) / static_cast<double>(rows.size() - visible);
  const double top = track.y0 + (track.height() - thumb_h) * along;
  paint::fill_round(f.scene, f.transform, track, lift(f.theme, 0.35), 2);
  paint::fill_round(f.scene, f.transform, {track.x0, top, track.x1, top + thumb_h}, f.theme.text_subtle, 2);
}

// The head label and its upstream state, kept clear of the controls to their right.
void draw_band_text(Frame& f, const app::SelvaneApp& app, const Rect& c, double controls_left) {
  const auto& th = f.theme;
  const auto& s = app.snapshot;
  // Space between the 16-pixel left pad and 8 short of the controls; under 12 the band text is
  // left out entirely.
  const double room = controls_left - 8 - (c.x0 + 16);
  if (room < 12) return;
  text_fit(f, shown(s.head_label), c.x0 + 16, c.y0 + 12, ui_style(14), th.text, room);
  // With no head branch: a detached HEAD, or a branch with no commit yet.
  std::string upstream_state = s.commits.empty() ? "No commits yet" : "detached";
  for (const auto& b : s.branches) {
    if (!b.is_head) continue;
    // For example "origin/main  ↑2 ↓0"; a head branch with no upstream reads "no upstream" before
    // its counts.
    upstream_state = b.upstream.value_or("no upstream") + "  \u2191" + std::to_string(b.ahead) + " \u2193" +
                     std::to_string(b.behind);
    break;
  }
  text_fit(f, shown(upstream_state), c.x0 + 16, c.y0 + 32, ui_style(11.5), th.text_muted, room);
}

// Fetch, Pull, Push, right-aligned; returns the left edge of the group.
double draw_remote_buttons(Frame& f, const app::SelvaneApp& app, ViewState& view, const Rect& c) {
  const char* labels[] = {"Fetch", "Pull", "Push"};
  // Each button is its text plus 32 but at least 72 wide; total starts at 16 for the two 8-pixel
  // gaps, so the group ends 16 from the right edge.
  double widths[3], total = 16;
  for (int op = 0; op < 3; ++op)
    total += (widths[op] = std::max(text_width(f, labels[op], ui_style(12, 1)) + 32, 72.0));
  double x = c.x1 - total - 16;
  // Recorded left to right, so that the accessibility order is the reading order.
  for (int op = 0; op < 3; ++op) {
    const Rect r{x, c.y0 + 13, x + widths[op], c.y0 + 43};
    // A button is hovered when app.hovered_remote's value equals its position in the group.
    const bool hover = static_cast<int>(app.hovered_remote) == op;
    vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 6, labels[op], r, hover, false, 12,
                            vanto_ui::ButtonSize::Compact,
                            op == 2 ? vanto_ui::ButtonTone::Accent : vanto_ui::ButtonTone::Neutral);
    // The hit's number is the button's position (Fetch 0, Pull 1, Push 2); remote_button_at,
    // click_refs_screen and refs_accessibility each cast or index by it, so the order here must
    // match theirs.
    view.ref_hits.push_back({RefHit::Remote, r, {}, static_cast<size_t>(op)});
    x = r.x1 + 8;
  }
  return c.x1 - total - 16;
}

// "Delete feature/x and its 3 unmerged commits?": the name, and what a
// second press would throw away.
std::string delete_question(const std::string& branch, size_t lost) {
  // Plural unless lost is exactly 1, so 0 reads "0 unmerged commits".
  return "Delete " + branch + " and its " + std::to_string(lost) + " unmerged commit" + (lost == 1 ? "" : "s") + "?";
}

// The question as drawn: the name shortened to fit `room` before the count is.
std::string delete_question_fitted(Frame& f, const std::string& branch, size_t lost, double room) {
  const auto st = ui_style(11.5, 1);
  // The question with an empty name measures the fixed words; the name gets the rest but never
  // under 24. Example: room 300 and fixed text 180 leave 120 for the elided name.
  const double fixed = text_width(f, delete_question("", lost), st);
  return delete_question(f.text.elide_to_width_style(shown(branch), st, std::max(room - fixed, 24.0)), lost);
}

void draw_branches(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& in) {
  const auto& th = f.theme;
  // K is the right edge that the row's controls and text line up against, 16 in from the card's
  // inner edge.
  const double K = in.x1 - 16;
  const auto control = ui_style(11, 1);
  const double detach_w = text_width(f, "Detach", control);
  card_rows(f, app, view, kBranches, in, app.snapshot.branches, 26, 18, [&](const BranchInfo& b, double y) {
    const Color dot = b.is_head ? th.accent : b.is_remote ? th.positive : th.text_muted;
    paint::fill_round(f.scene, f.transform, {in.x0 + 16, y + 6, in.x0 + 22, y + 12}, dot, 3);
    // Only a local branch that is not checked out gets the ✕.
    const bool deletable = !b.is_head && !b.is_remote;
    auto& asking = app.pending_branch_delete;
    const bool asked = deletable && asking && asking->branch == b.name;
    if (deletable) {
      text(f, "\u2715", K - 14, y, ui_style(12, 1), th.danger);
      add_hit(view, {RefHit::Delete, {K - 16, y, K, y + 16}, b.name, 0}, in);
    }
    if (asked) {
      // The question replaces the row: which branch, and how much a second
      // press would throw away.
      asking->shown = true;
      const double left = in.x0 + 30, right = K - 24;
      const std::string question = delete_question_fitted(f, b.name, asking->lost, right - left);
      const double qw = text_width(f, question, ui_style(11.5, 1));
      // Right-aligned against the ✕, but never starting left of the name column.
      text(f, question, std::max(right - qw, left), y + 1, ui_style(11.5, 1), th.danger);
      // The asking row records no checkout hit, so a press on it only drops the question in
      // click_refs_screen.
      return;
    }
    // A remote's branch checks out as `git switch` would, into a local
    // branch; a detached HEAD at it only through its own control.
    double controls_left = deletable ? K - 16 : K;
    if (b.is_remote) {
      controls_left = K - detach_w - 6;
      text(f, "Detach", K - detach_w, y + 1, control, th.text_muted);
      add_hit(view, {RefHit::Detach, {controls_left, y - 2, K, y + 18}, b.name, 0}, in);
    }
    // A remote's HEAD is a pointer to one of its branches: say which.
    const std::string name = shown(b.points_to ? b.name + "  \u2192  " + *b.points_to : b.name);
    const double name_x = in.x0 + 30;
    // The id's right edge: clear of the ✕ for local branches, of Detach for remote ones, else at
    // K.
    const double id_right = deletable ? K - 24 : b.is_remote ? controls_left - 10 : K;
    const double id_w = text_width(f, b.target_short, mono(11));
    const std::string arrows =
        b.ahead != 0 || b.behind != 0 ? "\u2191" + std::to_string(b.ahead) + " \u2193" + std::to_string(b.behind) : "";
    const double arrows_w = arrows.empty() ? 0 : text_width(f, arrows, ui_style(10.5)) + 10;
    // The name comes first: in a narrow card the id and counts give way to it.
    double name_room = std::max(in.width() - 170, th.min_text_width);
    const bool details_fit = id_right - id_w - arrows_w - th.space_gap - name_x >= th.min_text_width;
    if (details_fit) {
      name_room = std::min(name_room, id_right - id_w - arrows_w - th.space_gap - name_x);
      text(f, b.target_short, id_right - id_w, y + 1, mono(11), th.text_subtle);
      if (!arrows.empty()) text(f, arrows, id_right - id_w - arrows_w, y + 1, ui_style(10.5), th.text_muted);
    } else {
      name_room = std::max(id_right - th.space_gap - name_x, 12.0);
    }
    text_fit(f, name, name_x, y, ui_style(12.5, b.is_head ? 2 : 0), b.is_head ? th.accent : th.text, name_room);
    // The checked-out branch has no checkout target; the hit stops a gap short of the controls so
    // the ✕ and Detach keep their own presses.
    if (!b.is_head)
      add_hit(view,
              {RefHit::Checkout,
               {in.x0, y - 2, deletable || b.is_remote ? controls_left - th.space_gap : K, y + 20},
               b.name,
               0},
              in);
  });
}

void draw_tags(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& in) {
  const auto& th = f.theme;
  // The same pill height as the count badge; rows are the pill plus 10 apart, at least 28.
  const double Bh = std::max(line_height(f, ui_style(12, 1)) + 2.5, 18.0);
  card_rows(f, app, view, kTags, in, app.snapshot.tags, std::max(Bh + 10, 28.0), Bh, [&](const TagInfo& t, double y) {
    const std::string name = shown(t.name);
    // The pill fits the name but never runs past the card's width less its margins.
    const double pw = std::min(text_width(f, name, ui_style(12)) + 12, std::max(in.width() - 32, th.min_text_width));
    paint::fill_round(f.scene, f.transform, {in.x0 + 16, y, in.x0 + 16 + pw, y + Bh},
                      th.warning.with_alpha(220 / 255.0), Bh / 2);
    text_fit(f, name, in.x0 + 22, centred_top(f, ui_style(12), y, Bh), ui_style(12), th.page, pw - 12);
    const double id_w = text_width(f, t.target_short, mono(11));
    text(f, t.target_short, in.x1 - 16 - id_w, centred_top(f, mono(11), y, Bh), mono(11), th.text_subtle);
    // One line per row: a signed tag's message runs on for many lines.
    if (t.message)
      text_fit(f, shown(row_head(*t.message)), in.x0 + 16 + pw + 16, centred_top(f, ui_style(11), y, Bh), ui_style(11),
               th.text_muted, in.x1 - in.x0 - pw - 98);
    // Saved for refs_accessibility, clipped to the card, with the same one-line message text that
    // is drawn.
    const Rect row = Rect{in.x0, y, in.x1, y + Bh}.intersect(in);
    if (!row.is_empty())
      view.tag_rows.push_back({row, t.name, t.message ? std::string(row_head(*t.message)) : std::string()});
  });
}

// The form that saves a stash, at the top of the Stashes card: the
// message, "Include untracked", Cancel and Save. Returns where the rows go.
Rect draw_stash_form(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& in) {
  // A 28-high input across the card; its rectangle is stored so refs_accessibility and
  // draw_refs_screen know the form was drawn this frame.
  const Rect input{in.x0 + 16, in.y0 + 4, in.x1 - 16, in.y0 + 32};
  view.stash_input_rect = input;
  app.stash_input.apply_layout_external(input);
  app.stash_input.draw(f);
  const double top = input.y1 + 8, height = 26;
  const Rect check = draw_check_box(f, in.x0 + 16, top, height, "Include untracked", app.stash_form->include_untracked);
  add_hit(view, {RefHit::StashUntracked, check, {}, 0}, in);
  const Rect save{in.x1 - 16 - 64, top, in.x1 - 16, top + height};
  const Rect cancel{save.x0 - 8 - 72, top, save.x0 - 8, top + height};
  // Save is drawn in its second state while app.local_job holds a job; its hit is recorded either
  // way.
  const bool busy = app.local_job.has_value();
  vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 6, "Cancel", cancel, false, false, 12,
                          vanto_ui::ButtonSize::Compact, vanto_ui::ButtonTone::Neutral);
  vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 6, "Save", save, false, busy, 12,
                          vanto_ui::ButtonSize::Compact, vanto_ui::ButtonTone::Accent);
  add_hit(view, {RefHit::StashCancel, cancel, {}, 0}, in);
  add_hit(view, {RefHit::StashSave, save, {}, 0}, in);
  divider_h(f, in.x0 + 12, in.x1 - 12, top + height + 8, lift(f.theme, 0.35));
  // Rows start below the divider under the buttons.
  return {in.x0, top + height + 12, in.x1, in.y1};
}

void draw_stashes(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& card_inner) {
  const auto& th = f.theme;
  // With the form open it takes the top of the card and the stash rows go below it.
  const Rect in = app.stash_form ? draw_stash_form(f, app, view, card_inner) : card_inner;
  // card_rows still runs on an empty list, so the card's size is recorded even with this
  // placeholder shown.
  if (app.snapshot.stashes.empty()) text(f, "No stashed changes", in.x0 + 16, in.y0 + 6, ui_style(12), th.text_subtle);
  card_rows(f, app, view, kStashes, in, app.snapshot.stashes, 26, 18, [&](const StashInfo& st, double y) {
    const std::string label = "stash@{" + std::to_string(st.index) + "}";
    text(f, label, in.x0 + 16, y + 1, mono(11), th.accent);
    const double lw = text_width(f, label, mono(11));
    text_fit(f, shown(row_head(st.message)), in.x0 + 16 + lw + 8, y, ui_style(12), th.text, in.x1 - in.x0 - lw - 90);
    const double aw = text_width(f, "Apply", ui_style(11, 1));
    text(f, "Apply", in.x1 - 14 - aw, y + 1, ui_style(11, 1), th.accent);
    // The hit's number carries the stash index that click_refs_screen applies and
    // refs_accessibility names.
    add_hit(view, {RefHit::Apply, {in.x1 - 14 - aw - 6, y - 2, in.x1, y + 18}, {}, st.index}, in);
  });
}

// "Save stash…" in the Stashes card's title row, while its form is closed.
void draw_stash_button(Frame& f, const app::SelvaneApp& app, ViewState& view, const Rect& card) {
  // The button only opens the form, so it is gone while the form is showing.
  if (app.stash_form) return;
  const char* label = "Save stash\u2026";
  const double w = text_width(f, label, ui_style(12, 1)) + 24;
  const Rect r{card.x1 - 16 - w, card.y0 + 8, card.x1 - 16, card.y0 + 32};
  // A narrow card keeps its title.
  if (r.x0 < card.x0 + 140) return;
  vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 6, label, r, false, false, 12, vanto_ui::ButtonSize::Compact,
                          vanto_ui::ButtonTone::Neutral);
  // Pushed directly, not through add_hit: the title row lies outside the card's inner rectangle,
  // so clipping to it would drop the hit.
  view.ref_hits.push_back({RefHit::StashOpen, r, {}, 0});
}

void draw_remotes(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& in) {
  const auto& th = f.theme;
  // Two lines per row, name over URL, hence the 40 pitch and 28 height.
  card_rows(f, app, view, kRemotes, in, app.snapshot.remotes, 40, 28, [&](const RemoteInfo& r, double y) {
    text_fit(f, shown(r.name), in.x0 + 16, y, ui_style(12.5, 1), th.text, in.x1 - in.x0 - 32);
    text_fit(f, shown(r.url), in.x0 + 16, y + 16, ui_style(11), th.text_muted, in.x1 - in.x0 - 32);
  });
}

}  // namespace

void draw_refs_screen(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& c) {
  const auto& th = f.theme;
  const auto& s = app.snapshot;
  // Every draw function appends to these lists, so they must start empty each frame.
  view.ref_hits.clear();
  view.tag_rows.clear();
  paint::fill_rect(f.scene, f.transform, c, th.page);
  paint::fill_rect(f.scene, f.transform, {c.x0, c.y0, c.x1, c.y0 + 56}, th.surface);
  divider_h(f, c.x0, c.x1, c.y0 + 56, surface::edge_on(th, th.surface));

  double controls_left = draw_remote_buttons(f, app, view, c);
  // Cleared first so a sample repository shows no new-branch row, and clicks and accessibility
  // skip it.
  view.branch_input_rect = {};
  view.branch_button_rect = {};
  if (app.is_real_repository()) {
    // The input spans from 558 to 378 short of the right edge but never starts within 180 of the
    // left. Example: content 0..700 gives 180..322, kept; 0..600 gives 180..222, 42 wide, under
    // 60, so it is dropped and the button stands alone.
    Rect input{std::max(c.x1 - 558, c.x0 + 180), c.y0 + 14, c.x1 - 378, c.y0 + 42};
    if (input.width() < 60) input = {};
    view.branch_input_rect = input;
    view.branch_button_rect = {c.x1 - 370, c.y0 + 14, c.x1 - 300, c.y0 + 42};
    // Branch is drawn in its second state while the trimmed name is empty.
    vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 6, "Branch", view.branch_button_rect, false,
                            trim(app.branch_input.text()).empty(), 12, vanto_ui::ButtonSize::Compact,
                            vanto_ui::ButtonTone::Accent);
    controls_left = std::min(controls_left, input.is_empty() ? view.branch_button_rect.x0 : input.x0);
  }
  draw_band_text(f, app, c, controls_left);
  app.branch_input.apply_layout_external(view.branch_input_rect);
  app.branch_input.draw(f);

  const double bt = c.y0 + 72, bb = c.y1 - 16, bl = c.x0 + 16;
  // Two columns, each half the width less the gaps but at most kMaxCardWidth; two rows split the
  // height less a 16 gap. A 1000-wide area gives 476-wide cards, a 1600-wide one stops at 720.
  const double cw = std::min((c.x1 - c.x0 - 48) / 2, kMaxCardWidth), rh = (bb - bt - 16) / 2;
  struct Section {
    Rect rect;
    const char* title;
    size_t count;
    void (*draw)(Frame&, app::SelvaneApp&, ViewState&, const Rect&);
  };
  const Section sections[] = {
      {{bl, bt, bl + cw, bt + rh}, "Branches", s.branches.size(), draw_branches},
      {{bl + cw + 16, bt, bl + 2 * cw + 16, bt + rh}, "Tags", s.tags.size(), draw_tags},
      {{bl, bt + rh + 16, bl + cw, bb}, "Stashes", s.stashes.size(), draw_stashes},
      {{bl + cw + 16, bt + rh + 16, bl + 2 * cw + 16, bb}, "Remotes", s.remotes.size(), draw_remotes},
  };
  // Only draw_stash_form sets it, so after the loop an empty rectangle means the form was not
  // drawn and the stash input is given no layout.
  view.stash_input_rect = {};
  for (const Section& section : sections) {
    const Rect in = section_card(f, section.rect, section.title, section.count);
    // Drawn before the clip because the button sits in the title row, outside the inner rectangle.
    if (section.draw == draw_stashes) draw_stash_button(f, app, view, section.rect);
    // Rows scrolled past the card's edge are cut off at it.
    f.scene.push_clip(f.transform, in);
    section.draw(f, app, view, in);
    f.scene.pop_clip();
  }
  if (view.stash_input_rect.is_empty()) app.stash_input.apply_layout_external({});
}

bool scroll_refs_card(app::SelvaneApp& app, const ViewState& view, double x, double y, long rows) {
  for (size_t k = 0; k < view.cards.size(); ++k) {
    const CardView& card = view.cards[k];
    if (!card.inner.contains(x, y)) continue;
    // The first row can go from 0 up to count - visible. Example: 12 rows, 5 visible gives 7; at
    // 6, scrolling by 3 stops at 7 and reports a move, a second scroll reports none.
    const long last = static_cast<long>(card.count > card.visible ? card.count - card.visible : 0);
    const long next = std::clamp(static_cast<long>(app.card_first_row[k]) + rows, 0L, last);
    const bool moved = next != static_cast<long>(app.card_first_row[k]);
    app.card_first_row[k] = static_cast<size_t>(next);
    return moved;
  }
  return false;
}

size_t refs_card_page(const ViewState& view, double x, double y) {
  for (const CardView& card : view.cards)
    if (card.inner.contains(x, y)) return std::max<size_t>(card.visible, 1);
  return 1;
}

app::RemoteButton remote_button_at(const ViewState& view, double x, double y) {
  for (const RefHit& h : view.ref_hits)
    if (h.kind == RefHit::Remote && h.rect.contains(x, y)) return static_cast<app::RemoteButton>(h.number);
  return app::RemoteButton::None;
}

bool click_refs_screen(app::SelvaneApp& app, ViewState& view, double x, double y, int clicks) {
  // The Branch button is checked first; it is not among ref_hits.
  if (view.branch_button_rect.contains(x, y)) {
    app.create_branch_from_input();
    return true;
  }
  // The question is copied and dropped; only a press on a ✕ puts the copy back, before
  // delete_branch_asking sees it.
  const auto asked = app.pending_branch_delete;
  // Any press but one on the asking ✕ drops the question.
  if (asked) app.pending_branch_delete.reset();
  for (const RefHit& h : view.ref_hits) {
    // Only the first recorded hit under the point acts, and a press on it returns true even if its
    // action changes nothing.
    if (!h.rect.contains(x, y)) continue;
    if (h.kind == RefHit::Delete) app.pending_branch_delete = asked;
    switch (h.kind) {
      case RefHit::Remote: {
        // The button's position is cast to remote::RemoteKind, so Fetch, Pull and Push must keep
        // that order there too.
        const auto kind = static_cast<remote::RemoteKind>(h.number);
        if (!app.is_real_repository()) {
          // The sample has nothing to talk to: Pull and Push only settle the counts.
          for (auto& b : app.snapshot.branches) {
            // Only the checked-out branch's counts change; Fetch changes nothing.
            if (!b.is_head) continue;
            if (kind == remote::RemoteKind::Pull) b.behind = 0;
            if (kind == remote::RemoteKind::Push) b.ahead = 0;
          }
          break;
        }
        // A refused start is shown as the app's notice.
        if (auto started = app.start_remote_operation(kind, std::nullopt, std::nullopt); !started)
          app.notice = started.error();
        break;
      }
      case RefHit::Checkout: app.reference_operation(app::RefOp::Checkout, h.name); break;
      case RefHit::Detach: app.reference_operation(app::RefOp::Detach, h.name); break;
      case RefHit::StashOpen: app.open_stash_form(true); break;
      case RefHit::StashUntracked:
        if (app.stash_form) app.stash_form->include_untracked = !app.stash_form->include_untracked;
        break;
      case RefHit::StashSave: app.save_stash_from_form(); break;
      case RefHit::StashCancel: app.open_stash_form(false); break;
      // The second press of a double-click never answers the question.
      case RefHit::Delete:
        if (clicks == 1) app.delete_branch_asking(h.name, true);
        break;
      // A stash is applied by its index; the name is left empty.
      case RefHit::Apply: app.reference_operation(app::RefOp::ApplyStash, "", h.number); break;
    }
    return true;
  }
  return false;
}

void refs_accessibility(const app::SelvaneApp& app, const ViewState& view,
                        std::vector<vanto_ui::a11y::AccessNode>& out) {
  using vanto_ui::a11y::AccessNode;
  using vanto_ui::a11y::Role;
  // Nodes follow the drawing order of ref_hits, which for the band is left to right, then the tag
  // rows, inputs and the Create branch button.
  for (const RefHit& h : view.ref_hits) {
    AccessNode node;
    node.role = Role::Button;
    node.rect = h.rect;
    switch (h.kind) {
      case RefHit::Remote: {
        static const char* ids[] = {"git.remote.fetch", "git.remote.pull", "git.remote.push"};
        static const char* names[] = {"Fetch from remote", "Pull from remote", "Push to remote"};
        // The number is 0, 1 or 2 from draw_remote_buttons, matching these three entries.
        node.id = ids[h.number];
        node.name = names[h.number];
        break;
      }
      case RefHit::Checkout:
        node.id = "git.branch.checkout:" + h.name;
        node.name = "Check out " + h.name;
        break;
      case RefHit::Delete:
        node.id = "git.branch.delete:" + h.name;
        node.name = "Delete " + h.name;
        // While it asks, the control says what it asks.
        if (const auto& asking = app.pending_branch_delete; asking && asking->shown && asking->branch == h.name)
          node.name = delete_question(h.name, asking->lost);
        break;
      case RefHit::Apply:
        node.id = "git.stash.apply:" + std::to_string(h.number);
        node.name = "Apply stash " + std::to_string(h.number);
        break;
      case RefHit::Detach:
        node.id = "git.branch.detach:" + h.name;
        node.name = "Check out " + h.name + " detached";
        break;
      case RefHit::StashOpen:
      case RefHit::StashUntracked:
      case RefHit::StashSave:
      case RefHit::StashCancel: {
        // Indexed by kind, from StashOpen on.
        static const char* ids[] = {"git.stash.open-form", "git.stash.include-untracked", "git.stash.save",
                                    "git.stash.cancel"};
        static const char* names[] = {"Save stash", "Include untracked files in the stash", "Save the stash",
                                      "Close the stash form"};
        node.id = ids[h.kind - RefHit::StashOpen];
        node.name = names[h.kind - RefHit::StashOpen];
        // Only the check box reports selected, and only while the form exists with untracked files
        // included.
        node.selected = h.kind == RefHit::StashUntracked && app.stash_form && app.stash_form->include_untracked;
        break;
      }
    }
    out.push_back(std::move(node));
  }
  for (const auto& tag : view.tag_rows) {
    AccessNode node;
    node.role = Role::StaticText;
    node.id = "git.tag:" + tag.name;
    // A tag with a message is read as "name, message"; one without reads just its name.
    node.name = tag.note.empty() ? tag.name : tag.name + ", " + tag.note;
    node.rect = tag.rect;
    out.push_back(std::move(node));
  }
  // Each input is listed only when it was given a rectangle in the last draw.
  if (!view.branch_input_rect.is_empty()) {
    AccessNode input = app.branch_input.accessibility();
    input.id = "git.new-branch-name";
    input.name = "New branch name";
    out.push_back(std::move(input));
  }
  if (!view.stash_input_rect.is_empty()) {
    AccessNode input = app.stash_input.accessibility();
    input.id = "git.stash-message";
    input.name = "Stash message";
    out.push_back(std::move(input));
  }
  if (!view.branch_button_rect.is_empty()) {
    AccessNode button;
    button.role = Role::Button;
    button.id = "git.create-branch";
    button.name = "Create branch";
    button.rect = view.branch_button_rect;
    out.push_back(std::move(button));
  }
}

}  // namespace selvane::ui
