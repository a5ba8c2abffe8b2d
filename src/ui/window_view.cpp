/*
 * WindowView draws each frame of the main window into the shared ViewState and then answers input
 * by testing it against the rectangles that frame recorded. draw resets the hit lists and either
 * shows the empty state or eases the navigation flap, lays out the header and hands the content
 * area to one screen's drawer. handle_event routes keys, scrolls and pointer events; presses reach
 * text inputs first and otherwise fall to click, which tries the sheets, the header and then the
 * screen's own handlers in a fixed order. accessibility builds its nodes from the same rectangles,
 * and perform_action acts by clicking a node's centre, so automation goes the same way as the
 * pointer.
 */
#include "ui/window_view.h"

#include <chrono>
#include <cmath>

#include "app/messages.h"
#include "repo/text.h"
#include "toolkit/button.h"
#include "ui/changes_view.h"
#include "ui/commit_diff_view.h"
#include "ui/diff_view.h"
#include "ui/draw_util.h"
#include "ui/history_view.h"
#include "ui/line_picking.h"
#include "ui/output_sheet.h"
#include "ui/refs_view.h"
#include "ui/shortcut_sheet.h"

namespace selvane::ui {

using app::Screen;
using vanto_ui::nav_split::Preference;
namespace paint = vanto_ui::paint;
namespace surface = vanto_ui::surface;

namespace {
// Width of the Changes panel, both docked and as an overlay; click also uses it to tell a press on
// the overlay panel from a press on the scrim beside it.
constexpr double kPanelWidth = 320;
// Below this window width the flap becomes an overlay over the content instead of taking room
// beside it (never on the Branches screen).
constexpr double kOverlayBelow = 760;
}  // namespace

// Open always counts as open and Closed never does; Automatic counts only while docked and
// default_open is set, so in overlay mode Automatic counts as closed.
bool WindowView::flap_counts_open() const {
  const bool docked = !view_.overlay;
  return app_.flap.preference == Preference::Open ||
         (app_.flap.preference == Preference::Automatic && docked && app_.flap.default_open);
}

// Called once per drawn frame: picks the overlay mode, finds the openness the preference asks for
// and moves flap.openness part of the way there.
void WindowView::update_flap() {
  app_.update_flap_mode();
  // Must run before draw_header, because the header's layout shifts the title for the toggle when
  // view_.overlay is set.
  view_.overlay = app_.window_rect.width() < kOverlayBelow && app_.screen != Screen::Branches;
  auto& flap = app_.flap;
  double target;
  // Docked, Automatic falls back to default_open; as an overlay the flap opens only on an explicit
  // Open, matching flap_counts_open.
  if (!view_.overlay)
    target = flap.preference == Preference::Automatic ? (flap.default_open ? 1 : 0)
                                                      : (flap.preference == Preference::Open ? 1 : 0);
  else
    target = flap.preference == Preference::Open ? 1 : 0;
  const auto now = std::chrono::steady_clock::now();
  // Time since the last frame, capped at 0.1 s so a long pause moves the flap at most 1 - e^-1.4
  // (about 75%) of the way in one frame instead of jumping.
  const double dt = std::min(std::chrono::duration<double>(now - app_.last_frame).count(), 0.1);
  app_.last_frame = now;
  // Exponential easing: at 60 frames a second dt is about 0.0167, so each frame closes about 21%
  // of the remaining gap.
  flap.openness += (target - flap.openness) * (1 - std::exp(-14 * dt));
  // Snaps to the target once within 0.001, so the animation ends on the exact value that checks
  // like reveal > 0.001 depend on.
  if (std::abs(flap.openness - target) < 0.001) flap.openness = target;
  view_.flap_open = flap_counts_open();
}

void WindowView::draw(vanto_ui::Frame& f) {
  // Every hit list and rectangle is reset before drawing, so whatever the drawers skip this frame
  // stays empty and can never match a press.
  view_.tab_rects.clear();
  view_.change_hits.clear();
  view_.hunk_hits.clear();
  view_.line_hits.clear();
  view_.ref_hits.clear();
  view_.tag_rows.clear();
  view_.history_rows.clear();
  view_.history_list_rect = {};
  view_.copy_message_rect = {};
  view_.commit_file_hits.clear();
  view_.commit_diff_rect = view_.commit_diff_close_rect = {};
  view_.discard_file_rect = view_.show_large_diff_rect = {};
  view_.open_path_rect = view_.open_button_rect = view_.nav_toggle_rect = {};
  view_.layout_control_rect = view_.syntax_toggle_rect = view_.status_rect = view_.undo_rect = view_.cancel_rect = {};
  view_.undo_id.clear();
  // With no repository, the three screen inputs get empty layouts so they cannot take presses, and
  // the header and flap are skipped entirely.
  if (app_.no_repository) {
    app_.commit_input.apply_layout_external({});
    app_.branch_input.apply_layout_external({});
    app_.stash_input.apply_layout_external({});
    return draw_empty_state(f);
  }
  // The path field belongs to the empty state only; here it is hidden the same way.
  app_.path_input.apply_layout_external({});
  update_flap();
  draw_header(f);

  const Rect& w = app_.window_rect;
  const Rect content{w.x0, content_top(), w.x1, w.y1};
  const double reveal = app_.flap.reveal(), slide = app_.flap.slide();
  // The branch and stash inputs and their rectangles are reset only off the Branches screen, since
  // the reset block above leaves them alone.
  if (app_.screen != Screen::Branches) {
    app_.branch_input.apply_layout_external({});
    app_.stash_input.apply_layout_external({});
    view_.branch_input_rect = view_.branch_button_rect = view_.stash_input_rect = {};
  }
  switch (app_.screen) {
    case Screen::Changes:
      if (!view_.overlay) {
        // Docked, the panel's width scales with reveal: at reveal 0.5 the diff starts 160 px from
        // the left edge.
        const double edge = content.x0 + kPanelWidth * reveal;
        draw_diff_side(f, app_, view_, {edge, content.y0, content.x1, content.y1});
        const Rect panel{content.x0, content.y0, edge, content.y1};
        // A panel narrower than half a pixel is passed as null rather than as a sliver.
        draw_changes_panel(f, app_, view_, kPanelWidth * reveal > 0.5 ? &panel : nullptr);
      } else {
        draw_diff_side(f, app_, view_, content);
        if (reveal > 0.001) {
          // The scrim covers the whole window and darkens with reveal, up to alpha 0.86.
          paint::fill_rect(f.scene, f.transform, w, Color::black().with_alpha(0.86 * reveal));
          // The overlay panel slides in from the left: at slide 0 it sits a full 320 px off
          // screen, at slide 1 it lines up with the content's left edge.
          const double left = content.x0 - (1 - slide) * kPanelWidth;
          const Rect panel{left, content.y0, left + kPanelWidth, content.y1};
          draw_changes_panel(f, app_, view_, &panel);
        } else {
          draw_changes_panel(f, app_, view_, nullptr);
        }
      }
      break;
    case Screen::History:
      app_.commit_input.apply_layout_external({});
      draw_history_screen(f, app_, view_, content, view_.overlay, reveal, slide);
      break;
    case Screen::Branches:
      app_.commit_input.apply_layout_external({});
      draw_refs_screen(f, app_, view_, content);
      break;
  }
  // The toggle stays reachable above the scrim while the overlay flap is open.
  if (view_.overlay && view_.flap_open) {
    // Repainted after the screen so the scrim does not cover it; draw_nav_toggle ignores its third
    // argument.
    const double ch = view_.nav_toggle_rect.height();
    draw_nav_toggle(f, ch, 0);
  }
  // The two sheets are drawn last so they lie over the screen and the header.
  if (view_.shortcuts_open) draw_shortcut_sheet(f, app_.window_rect, view_, key_table());
  if (output_shown()) draw_output_sheet(f, app_.window_rect, view_, *app_.command_output);
}

// Centres a column at most 520 px wide with 24 px margins: a window 800 px wide gets u = 520 and v
// = x0 + 140. The block starts at 30% of the height, but never less than 80 px down.
void WindowView::draw_empty_state(vanto_ui::Frame& f) {
  const auto& th = f.theme;
  const Rect& w = app_.window_rect;
  paint::fill_rect(f.scene, f.transform, w, th.page);
  const double W = w.width(), Hw = w.height();
  const double u = std::min(W - 48, 520.0);
  const double v = w.x0 + (W - u) / 2, m = v + u / 2, t = w.y0 + std::max(0.3 * Hw, 80.0);
  paint::fill_round(f.scene, f.transform, {m - 22, t, m + 22, t + 44}, th.well, 12);
  const auto glyph = ui_style(24, 3);
  text(f, "\u2442", m - text_width(f, "\u2442", glyph) / 2, t + 8, glyph, th.accent);
  const auto title = ui_style(20, 3);
  text(f, "No repository open", v + (u - text_width(f, "No repository open", title)) / 2, t + 64, title, th.text);
  const std::string body = "Open a git repository to view its changes, history and branches.";
  const double bw = f.text.measure(body, 13, u).w;
  f.text.draw_text(f.scene, f.transform, body, {v + std::max(u - bw, 0.0) / 2, t + 94}, 13, th.text_muted, u);
  // The path field and the Open button share one 40 px row: the field ends 102 px before the
  // column's right edge, and the button takes the last 92 px after a 10 px gap.
  view_.open_path_rect = {v, t + 134, v + u - 102, t + 174};
  app_.path_input.apply_layout_external(view_.open_path_rect);
  app_.path_input.draw(f);
  view_.open_button_rect = {v + u - 92, t + 134, v + u, t + 174};
  // How the button is painted depends on whether the trimmed path is blank.
  vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 8, "Open", view_.open_button_rect, false,
                          trim(app_.path_input.text()).empty(), 14, vanto_ui::ButtonSize::Regular,
                          vanto_ui::ButtonTone::Accent);
  // The last notice, in the danger colour, sits under the row.
  if (app_.notice) {
    const std::string notice = shown_lines(*app_.notice);
    const double nw = f.text.measure(notice, 12.5, u).w;
    f.text.draw_text(f.scene, f.transform, notice, {v + std::max(u - nw, 0.0) / 2, t + 190}, 12.5, th.danger, u);
  }
}

// Draws nothing while the rectangle is empty, as it is whenever the flap is docked.
void WindowView::draw_nav_toggle(vanto_ui::Frame& f, double ch, double) {
  const auto& th = f.theme;
  const Rect& r = view_.nav_toggle_rect;
  if (r.is_empty()) return;
  const bool open = view_.flap_open;
  if (open)
    paint::fill_round(f.scene, f.transform, r, th.accent, 8);
  else
    surface::card(f.scene, f.transform, r, th.page, 8, th);
  const Color bar = open ? Color::white() : th.text_muted;
  // Three bars 2 px tall at 6 px steps make a block 14 px high, centred in the control height ch.
  const double top = r.y0 + (ch - 14) / 2;
  for (int i = 0; i < 3; ++i)
    paint::fill_round(f.scene, f.transform, {r.x0 + 8, top + i * 6, r.x1 - 8, top + i * 6 + 2}, bar, 1);
}

namespace {
// Parallel arrays in tab order: index i pairs a label with its screen.
const char* const kTabLabels[] = {"Changes", "History", "Branches & Remotes"};
const Screen kTabScreens[] = {Screen::Changes, Screen::History, Screen::Branches};
}  // namespace

// Where the header's parts go. Wide windows put the title, the tabs and the
// view controls on one row; narrower ones move the tabs, then the controls,
// to rows of their own.
struct WindowView::HeaderLayout {
  // A row's top edge and height; rows that share the first line have the same top.
  struct Row {
    double top, height;
  };
  double title_height, status_height;  // line heights of the title and status texts
  double control_height;               // tabs, layout control and syntax toggle
  // Each tab's width including its padding; tabs_width is their sum without the gaps between them.
  double tab_widths[3], tabs_width;
  double layout_width, syntax_width;
  double title_left, title_limit;  // the title block's left edge and its right limit
  double tabs_left, controls_left;
  Row title_row, tab_row, control_row;
  double height;
};

// Works out the header's layout for this frame from text measurements and the window width,
// without drawing anything.
WindowView::HeaderLayout WindowView::header_layout(vanto_ui::Frame& f) const {
  const Rect& w = app_.window_rect;
  HeaderLayout g{};
  g.title_height = line_height(f, ui_style(15, 3));
  g.status_height = line_height(f, ui_style(11.5));
  g.control_height = std::max(line_height(f, ui_style(13, 1)) + 14, 32.0);
  // A row is tall enough for the title over the status line, or a control with 12 px to spare, and
  // never less than 56 px.
  const double row_height = std::max({g.title_height + g.status_height + 21, g.control_height + 12, 56.0});
  const double tab_row_height = std::max(g.control_height + 12, 44.0);
  g.tabs_width = 0;
  for (int i = 0; i < 3; ++i) {
    // Tabs get 16 px of padding in windows under 420 px wide and 28 px otherwise.
    g.tab_widths[i] = text_width(f, kTabLabels[i], ui_style(13, 1)) + (w.width() < 420 ? 16 : 28);
    g.tabs_width += g.tab_widths[i];
  }
  const auto cs = ui_style(12, 1);
  // Two equal halves, each the wider of the two labels plus 24 px, with 6 px to spare.
  g.layout_width = 2 * (std::max(text_width(f, "Unified", cs), text_width(f, "Split", cs)) + 24) + 6;
  g.syntax_width = text_width(f, "Syntax", cs) + 24;
  // In overlay mode the title moves 44 px right to leave room for the navigation toggle.
  g.title_left = w.x0 + 20 + (view_.overlay ? 44 : 0);
  const double right = w.x1 - 20;
  // The controls are anchored 20 px from the right edge; everything else is placed relative to
  // them.
  g.controls_left = right - (g.layout_width + 12 + g.syntax_width);
  const double left_of_controls = g.controls_left - 12;
  const double tabs_on_first_row = left_of_controls - (g.tabs_width + 24);

  // Every part starts on the first row; the cases below move the tabs, and then the controls,
  // down.
  g.title_row = g.tab_row = g.control_row = {w.y0, row_height};
  // Less than 40 px for the title left of the controls: three rows, title alone (up to the right
  // margin), then tabs, then controls.
  if (left_of_controls - g.title_left < 40) {
    g.title_limit = right;
    g.tab_row = {w.y0 + row_height, tab_row_height};
    g.tabs_left = w.x0 + 26;
    g.control_row = {w.y0 + row_height + tab_row_height, row_height};
    g.height = 2 * row_height + tab_row_height;
  } else if ((tabs_on_first_row - 8) - g.title_left < 96) {
    g.title_limit = left_of_controls;
    g.tab_row = {w.y0 + row_height, tab_row_height};
    g.tabs_left = w.x0 + 26;
    g.height = row_height + tab_row_height;
  } else {
    g.title_limit = tabs_on_first_row - 8;
    g.tabs_left = tabs_on_first_row + 6;
    g.height = row_height;
  }
  return g;
}

void WindowView::draw_header(vanto_ui::Frame& f) {
  const auto& th = f.theme;
  const Rect& w = app_.window_rect;
  const HeaderLayout g = header_layout(f);
  // Recorded so the content below the header starts where the header ends.
  view_.header_height = g.height;
  paint::fill_rect(f.scene, f.transform, {w.x0, w.y0, w.x1, w.y0 + g.height}, th.surface);
  divider_h(f, w.x0, w.x1, w.y0 + g.height - 1, surface::edge_on(th, th.surface));

  const double row = g.title_row.height, ch = g.control_height;
  // The toggle is a square of the control height, centred in the first row, and exists only in
  // overlay mode.
  view_.nav_toggle_rect =
      view_.overlay ? Rect{w.x0 + 12, w.y0 + (row - ch) / 2, w.x0 + 12 + ch, w.y0 + (row - ch) / 2 + ch} : Rect{};
  draw_nav_toggle(f, ch, row);
  draw_title_block(f, g);
  draw_tabs(f, g);
  draw_view_controls(f, g);
}

// The repository's name with the head pill, and the status line under it.
void WindowView::draw_title_block(vanto_ui::Frame& f, const HeaderLayout& g) {
  const auto& th = f.theme;
  // The title gets at least 40 px even when the layout leaves it less.
  const double l = g.title_left, room = std::max(g.title_limit - l, 40.0);
  // Centres the title, a 3 px gap and the status line as one block within the title row.
  const double top = g.title_row.top + (g.title_row.height - (g.title_height + 3 + g.status_height)) / 2;
  const double title_w = text_fit(f, shown(app_.snapshot.name), l, top, ui_style(15, 3), th.text, room);
  const auto pill_style = ui_style(14, 1);
  const std::string head_label = shown(app_.snapshot.head_label);
  const double label_w = text_width(f, head_label, pill_style);
  // The head pill is drawn only when the title, an 8 px gap and the label with 12 px of padding
  // fit before title_limit; otherwise it is left out.
  if (l + title_w + 8 + label_w + 12 <= g.title_limit) {
    const double ph = std::max(line_height(f, ui_style(14)) + 2.5, 20.0);
    const double px = l + title_w + 8, py = top + (g.title_height - ph) / 2;
    paint::fill_round(f.scene, f.transform, {px, py, px + label_w + 12, py + ph}, th.accent, ph / 2);
    text(f, head_label, px + 6, centred_top(f, pill_style, py, ph), pill_style, Color::white());
  }
  draw_status_line(f, l, top + g.title_height + 3, room, g.status_height);
}

// What is running, the last notice (in the danger colour), the offer to undo
// a discard, or the number of pending changes; with Undo after the offer and
// Cancel after a job that listens for it (a commit waiting for its hooks).
void WindowView::draw_status_line(vanto_ui::Frame& f, double left, double top, double room, double height) {
  const auto& th = f.theme;
  Color status_color = th.text_muted;
  if (app_.remote_op) {
    view_.status_text = app::text_of(app::kRemoteRunning);
  } else if (app_.local_job) {
    view_.status_text = app_.local_job->progress_text();
  } else if (app_.is_loading()) {
    view_.status_text = "Reading the repository…";
  } else if (app_.notice) {
    view_.status_text = *app_.notice;
    status_color = th.danger;
  } else if (app_.undo_offer) {
    view_.status_text = app_.undo_offer->text;
    // undo_id is set only in this branch, so Undo appears only when nothing higher in the chain is
    // showing.
    view_.undo_id = app_.undo_offer->discard_id;
  } else {
    const size_t n = app_.snapshot.staged.size() + app_.snapshot.unstaged.size() + app_.snapshot.untracked.size();
    // The count covers staged, unstaged and untracked files: one change gives "1 pending change",
    // three give "3 pending changes".
    view_.status_text = std::to_string(n) + " pending change" + (n == 1 ? "" : "s");
  }
  view_.status_is_error = status_color == th.danger;
  // Once asked, the job says it is cancelling and the button goes.
  const bool can_cancel =
      !app_.remote_op && app_.local_job && app_.local_job->cancellable() && !app_.local_job->cancelling();
  // Undo and Cancel never both apply: an undo offer is shown only with no local job, and Cancel
  // needs one.
  const char* action = !view_.undo_id.empty() ? "Undo" : can_cancel ? "Cancel" : nullptr;
  const auto action_style = ui_style(11.5, 1);
  const double action_w = action ? text_width(f, action, action_style) + 20 : 0;
  // The status text is fitted into the room left after the button and an 8 px gap.
  const double status_w = text_fit(f, shown(view_.status_text), left, top, ui_style(11.5), status_color,
                                   room - (action ? action_w + 8 : 0));
  view_.status_rect = {left, top, left + room, top + height};
  if (action) {
    const Rect r{left + status_w + 8, top - 3, left + status_w + 8 + action_w, top + height + 3};
    (can_cancel && view_.undo_id.empty() ? view_.cancel_rect : view_.undo_rect) = r;
    vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 5, action, r, false, false, 11.5,
                            vanto_ui::ButtonSize::Compact,
                            view_.undo_id.empty() ? vanto_ui::ButtonTone::Neutral : vanto_ui::ButtonTone::Accent);
  }
}

// The background card reaches 6 px left of the first tab and 18 px past tabs_width, which covers
// the two 6 px gaps plus a margin.
void WindowView::draw_tabs(vanto_ui::Frame& f, const HeaderLayout& g) {
  const auto& th = f.theme;
  const double ch = g.control_height;
  const double top = g.tab_row.top + (g.tab_row.height - ch) / 2;
  double x = g.tabs_left;
  surface::card(f.scene, f.transform, {x - 6, top, x + g.tabs_width + 18, top + ch}, th.page, 9, th);
  for (int i = 0; i < 3; ++i) {
    const Rect r{x, top, x + g.tab_widths[i], top + ch};
    const bool current = app_.screen == kTabScreens[i];
    if (current) paint::fill_round(f.scene, f.transform, r, th.accent, 7);
    const auto st = ui_style(13, 1);
    text(f, kTabLabels[i], r.x0 + (r.width() - text_width(f, kTabLabels[i], st)) / 2, centred_top(f, st, top, ch), st,
         current ? Color::white() : th.text_muted);
    // Tab rectangles go in tab order; click and accessibility read them from here.
    view_.tab_rects.push_back({r, kTabScreens[i]});
    x += g.tab_widths[i] + 6;
  }
}

// The Unified/Split control and the syntax toggle.
void WindowView::draw_view_controls(vanto_ui::Frame& f, const HeaderLayout& g) {
  const auto& th = f.theme;
  const auto cs = ui_style(12, 1);
  const double ch = g.control_height, cx = g.controls_left, lw = g.layout_width;
  const double top = g.control_row.top + (g.control_row.height - ch) / 2;
  view_.layout_control_rect = {cx, top, cx + lw, top + ch};
  surface::card(f.scene, f.transform, view_.layout_control_rect, th.page, 9, th);
  const bool split = app_.settings.diff_layout == app::DiffLayout::Split;
  const double half = lw / 2;
  // The accent thumb fills the half of the current layout, inset by 3 px.
  const Rect thumb =
      split ? Rect{cx + half, top, cx + lw, top + ch}.inset(3) : Rect{cx, top, cx + half, top + ch}.inset(3);
  paint::fill_round(f.scene, f.transform, thumb, th.accent, 7);
  text(f, "Unified", cx + (half - text_width(f, "Unified", cs)) / 2, centred_top(f, cs, top, ch), cs,
       split ? th.text_muted : Color::white());
  text(f, "Split", cx + half + (half - text_width(f, "Split", cs)) / 2, centred_top(f, cs, top, ch), cs,
       split ? Color::white() : th.text_muted);
  // The syntax toggle sits 12 px right of the layout control, matching the room header_layout
  // reserved.
  view_.syntax_toggle_rect = {cx + lw + 12, top, cx + lw + 12 + g.syntax_width, top + ch};
  const bool on = app_.settings.syntax_highlight;
  if (on)
    paint::fill_round(f.scene, f.transform, view_.syntax_toggle_rect, th.accent, 9);
  else
    surface::card(f.scene, f.transform, view_.syntax_toggle_rect, th.page, 9, th);
  text(f, "Syntax", view_.syntax_toggle_rect.x0 + 12, centred_top(f, cs, top, ch), cs,
       on ? Color::white() : th.text_muted);
}

// --- input

void WindowView::toggle_layout() {
  auto& s = app_.settings;
  s.diff_layout = s.diff_layout == app::DiffLayout::Split ? app::DiffLayout::Unified : app::DiffLayout::Split;
  app_.diff_scroll = 0;
  app_.commit_view.diff_scroll = 0;
  if (report_) report_(act::SetDiffLayout{app::layout_text(s.diff_layout)});
}

// Flips the setting and reports the new value when a reporter is set.
void WindowView::toggle_syntax() {
  app_.settings.syntax_highlight = !app_.settings.syntax_highlight;
  if (report_) report_(act::SetSyntaxHighlight{app_.settings.syntax_highlight});
}

void WindowView::move_focus(int step) {
  // The inputs the frame shows, in reading order.
  std::vector<app::Input> shown;
  if (app_.no_repository) {
    shown.push_back(app::Input::RepositoryPath);
  } else if (app_.screen == Screen::Changes && !app_.commit_input.rect().is_empty()) {
    shown.push_back(app::Input::CommitMessage);
  } else if (app_.screen == Screen::Branches) {
    if (!app_.branch_input.rect().is_empty()) shown.push_back(app::Input::BranchName);
    if (!app_.stash_input.rect().is_empty()) shown.push_back(app::Input::StashMessage);
  }
  // Cycles through them and "no input" (where the screen's keys act).
  shown.push_back(app::Input::None);
  const auto at = std::find(shown.begin(), shown.end(), app_.focused_input);
  // A focused input missing from the list counts as None, the last entry.
  const long here = at == shown.end() ? static_cast<long>(shown.size()) - 1 : at - shown.begin();
  const long n = static_cast<long>(shown.size());
  // The double modulo keeps negative steps in range: with [BranchName, StashMessage, None] and
  // focus on BranchName (0), a step of -1 gives ((0 - 1) % 3 + 3) % 3 = 2, which is None.
  app_.set_focus(shown[static_cast<size_t>(((here + step) % n + n) % n)]);
}

// The order of the tests decides which target wins where rectangles overlap; the result tells the
// caller whether the press was used.
bool WindowView::click(double x, double y, int clicks, const vanto_ui::Modifiers& mods) {
  // The output sheet lies over everything: only its own buttons answer.
  if (output_shown()) return click_output_sheet(app_, view_, x, y);
  if (view_.nav_toggle_rect.contains(x, y)) {
    // Stores an explicit preference that flips what counts as open now, so Automatic becomes Open
    // or Closed.
    app_.flap.preference = flap_counts_open() ? Preference::Closed : Preference::Open;
    return true;
  }
  // While the overlay flap is open, presses above the content are unanswered, a press on the scrim
  // to the right of the panel closes the flap, and the rest go to the panel.
  if (view_.overlay && view_.flap_open && app_.screen != Screen::Branches) {
    if (y < content_top()) return false;
    if (x > app_.window_rect.x0 + kPanelWidth) {
      app_.flap.preference = Preference::Closed;
      return true;
    }
    if (app_.screen == Screen::Changes) return click_changes_panel(app_, view_, x, y, clicks);
    return click_history_list(app_, view_, x, y);
  }
  for (const TabHit& tab : view_.tab_rects) {
    if (!tab.rect.contains(x, y)) continue;
    app_.set_screen(tab.screen);
    return true;
  }
  // The comma operator runs the action and then returns true.
  if (view_.undo_rect.contains(x, y)) return app_.undo_discard(view_.undo_id), true;
  if (view_.cancel_rect.contains(x, y)) return app_.cancel_local_job(), true;
  if (view_.layout_control_rect.contains(x, y)) return toggle_layout(), true;
  if (view_.syntax_toggle_rect.contains(x, y)) return toggle_syntax(), true;
  switch (app_.screen) {
    case Screen::Changes:
      if (click_diff(app_, view_, x, y, clicks)) return true;
      if (press_lines(app_, view_, x, y, mods)) return true;
      if (click_changes_panel(app_, view_, x, y, clicks)) return true;
      // On Changes, a press that nothing took drops any pending discard and still counts as
      // handled.
      app_.pending_discard = {};
      return true;
    case Screen::History:
      // The first handler that takes the press ends the search.
      return click_commit_details(app_, view_, x, y) || click_history_list(app_, view_, x, y) ||
             click_commit_diff(app_, view_, x, y) || click_commit_files(app_, view_, x, y);
    case Screen::Branches: return click_refs_screen(app_, view_, x, y, clicks);
  }
  return false;
}

bool WindowView::handle_press(double x, double y, const vanto_ui::PointerEvent& event) {
  burst_.ended();  // a press is the user's own move, not more typing
  if (view_.shortcuts_open) {
    view_.shortcuts_open = false;  // a press closes the sheet, acting on nothing under it
    return true;
  }
  // With the output sheet up, only click's sheet test runs; the text inputs below it never get the
  // press.
  if (output_shown()) return click(x, y, event.clicks, event.mods);
  if (app_.no_repository) {
    if (view_.open_button_rect.contains(x, y)) {
      app_.open_repository_from_input();
      return true;
    }
    if (view_.open_path_rect.contains(x, y)) {
      app_.set_focus(app::Input::RepositoryPath);
      app_.path_input.handle_event(event);
      return true;
    }
    app_.set_focus(app::Input::None);
    return true;
  }
  // Presses on a text input focus it and pass the event on, so it can place the caret.
  if (app_.screen == Screen::Branches && app_.branch_input.rect().contains(x, y)) {
    app_.set_focus(app::Input::BranchName);
    app_.branch_input.handle_event(event);
    return true;
  }
  if (app_.screen == Screen::Branches && app_.stash_input.rect().contains(x, y)) {
    app_.set_focus(app::Input::StashMessage);
    app_.stash_input.handle_event(event);
    return true;
  }
  // The commit field takes presses only while the panel holding it is visible, not while the
  // overlay flap is closed.
  if (app_.screen == Screen::Changes && app_.commit_input.rect().contains(x, y) &&
      !(view_.overlay && !view_.flap_open)) {
    if (app_.amend) app_.amend->asking_for.reset();  // only Commit answers the question
    app_.set_focus(app::Input::CommitMessage);
    app_.commit_input.handle_event(event);
    return true;
  }
  // Focus is cleared before anything else, so the screen's single-key commands act after a press
  // elsewhere.
  app_.set_focus(app::Input::None);
  click(x, y, event.clicks, event.mods);
  return true;
}

bool WindowView::handle_scroll(const vanto_ui::ScrollEvent& s) {
  if (app_.no_repository) return false;
  // Line deltas become pixels at 36 px per line.
  const double d = s.in_lines ? s.dy * 36 : s.dy;
  if (output_shown()) return scroll_output_sheet(view_, -d), true;
  if (app_.screen == Screen::Branches) {
    // Cards move by whole rows; a pixel delta counts as a row per 36 pixels.
    const long rows = s.in_lines ? std::lround(-s.dy) : std::lround(-s.dy / 36);
    return scroll_refs_card(app_, view_, s.x, s.y, rows != 0 ? rows : (s.dy < 0 ? 1 : -1));
  }
  // The list regions are the ones the last frame drew: what the pointer is over.
  if (app_.screen == Screen::History) {
    if (view_.commit_diff_rect.contains(s.x, s.y)) {
      auto& scroll = app_.commit_view.diff_scroll;
      // Commit diff and history list are clamped to their extents; the details pane is only kept
      // from going below zero.
      scroll = std::clamp(scroll - d, 0.0, max_commit_diff_scroll(app_, view_));
    } else if (view_.history_list_rect.contains(s.x, s.y))
      app_.history_scroll = std::clamp(app_.history_scroll - d, 0.0, max_history_scroll(app_, view_));
    else
      app_.details_scroll = std::max(app_.details_scroll - d, 0.0);
    return true;
  }
  if (view_.list_region.contains(s.x, s.y))
    app_.file_scroll = std::clamp(app_.file_scroll - d, 0.0, std::max(max_file_scroll(view_), app_.file_scroll));
  else
    app_.diff_scroll = std::clamp(app_.diff_scroll - d, 0.0, max_diff_scroll(app_, view_));
  return true;
}

bool WindowView::handle_event(const vanto_ui::Event& event) {
  using namespace vanto_ui;
  // Events that are neither keys nor scrolls are taken to be pointer events.
  if (const auto* key = std::get_if<KeyEvent>(&event)) return handle_key(*key);
  if (const auto* scroll = std::get_if<ScrollEvent>(&event)) return handle_scroll(*scroll);
  const auto& p = std::get<PointerEvent>(event);
  switch (p.kind) {
    case PointerKind::Press:
      // Only the primary button presses.
      if (p.button != 1) return false;
      return handle_press(p.x, p.y, p);
    case PointerKind::Release:
      // A release ends any line drag and goes to all four inputs, so a text selection ends even
      // outside its field.
      view_.dragging_lines = false;
      for (TextInput* input : {&app_.commit_input, &app_.branch_input, &app_.path_input, &app_.stash_input})
        input->handle_event(event);
      return true;
    case PointerKind::Move: {
      // The date tip follows the pointer from one row's date to the next.
      const bool date_tip_moved =
          commit_date_at(app_, view_, app_.pointer_x, app_.pointer_y) != commit_date_at(app_, view_, p.x, p.y);
      app_.pointer_x = p.x;
      app_.pointer_y = p.y;
      const auto* hit = hunk_at(view_, p.x, p.y);
      const std::optional<size_t> hovered = hit ? std::optional<size_t>(hit->hunk) : std::nullopt;
      const app::RemoteButton remote = remote_button_at(view_, p.x, p.y);
      bool changed = hovered != app_.hovered_hunk || remote != app_.hovered_remote || date_tip_moved;
      app_.hovered_hunk = hovered;
      app_.hovered_remote = remote;
      for (TextInput* input : {&app_.commit_input, &app_.branch_input, &app_.path_input, &app_.stash_input})
        changed |= input->handle_event(event);
      if (app_.screen == Screen::Changes) changed |= drag_lines(app_, view_, p.x, p.y);
      // Returns whether anything the frame shows has changed.
      return changed;
    }
  }
  return false;
}

// --- accessibility and automation

namespace {

// Replaces, through the whole subtree, each name or description that needs visible escapes with
// its shown form.
void shown_labels(vanto_ui::a11y::AccessNode& node) {
  if (vanto_ui::needs_visible_escape(node.name)) node.name = shown(node.name);
  if (vanto_ui::needs_visible_escape(node.description)) node.description = shown(node.description);
  for (auto& child : node.children) shown_labels(child);
}

}  // namespace

// Builds the accessibility tree from the rectangles the last frame recorded.
vanto_ui::a11y::AccessNode WindowView::accessibility() {
  using vanto_ui::a11y::AccessNode;
  using vanto_ui::a11y::Role;
  AccessNode root = app_.accessibility();
  std::vector<AccessNode> nodes;
  // Adds buttons unconditionally; those the frame did not draw have empty rectangles and are
  // dropped further down.
  auto button = [&](const char* id, std::string name, const Rect& r) {
    AccessNode n;
    n.role = Role::Button;
    n.id = id;
    n.name = std::move(name);
    n.rect = r;
    nodes.push_back(std::move(n));
  };
  if (app_.no_repository) {
    AccessNode input = app_.path_input.accessibility();
    input.id = "git.open-path";
    input.name = "Repository path";
    input.rect = view_.open_path_rect;
    nodes.push_back(std::move(input));
    button("git.open-repository", "Open repository", view_.open_button_rect);
  } else {
    // With the overlay flap open, the header's status, tabs and controls lie under the scrim and
    // are left out.
    const bool overlay_open = view_.overlay && view_.flap_open;
    button("git.navigation-toggle", view_.flap_open ? "Hide repository navigation" : "Show repository navigation",
           view_.nav_toggle_rect);
    if (!overlay_open) {
      AccessNode status;
      status.role = Role::StaticText;
      status.id = "git.status";
      status.name = view_.status_text;
      status.rect = view_.status_rect;
      nodes.push_back(std::move(status));
      static const char* ids[] = {"git.screen.changes", "git.screen.history", "git.screen.branches"};
      static const char* names[] = {"Changes", "History", "Branches & Remotes"};
      for (const TabHit& tab : view_.tab_rects) {
        AccessNode n;
        n.role = Role::Tab;
        // The Screen value indexes ids and names directly, so they must follow the enum's order.
        n.id = ids[static_cast<int>(tab.screen)];
        n.name = names[static_cast<int>(tab.screen)];
        n.description = "Repository view";
        n.selected = tab.screen == app_.screen;
        n.rect = tab.rect;
        nodes.push_back(std::move(n));
      }
      button("git.undo-discard", "Undo discard", view_.undo_rect);
      button("git.cancel", "Cancel", view_.cancel_rect);
      button("git.diff-layout", "Diff layout", view_.layout_control_rect);
      button("git.syntax-highlight", "Syntax highlighting", view_.syntax_toggle_rect);
    }
    switch (app_.screen) {
      case Screen::History: history_accessibility(app_, view_, nodes); break;
      case Screen::Changes:
        changes_accessibility(app_, view_, nodes);
        diff_accessibility(app_, view_, nodes);
        break;
      case Screen::Branches: refs_accessibility(app_, view_, nodes); break;
    }
    if (!overlay_open) {
      button("git.discard-file", "Discard file changes", view_.discard_file_rect);
      button("git.show-large-diff", "Show the diff of this large file", view_.show_large_diff_rect);
    }
  }
  if (view_.shortcuts_open) nodes.push_back(shortcut_sheet_accessibility(view_, key_table()));
  // Drops every node with an empty rectangle, such as Undo while no offer is shown.
  std::erase_if(nodes, [](const AccessNode& n) { return n.rect.is_empty(); });
  // Labels carry names, paths and messages from the repository: a screen
  // reader or a script reading them gets what the window shows.
  for (AccessNode& n : nodes) shown_labels(n);
  // Last, over everything; it makes its labels visible itself, keeping the
  // line feeds of the text.
  if (output_shown()) output_sheet_accessibility(*app_.command_output, view_, nodes);
  // The root comes from the app; the nodes built here become its children.
  return std::move(root).with_children(std::move(nodes));
}

// Inputs are handled directly; every other id is handled by finding its node and clicking the
// centre of its rectangle.
bool WindowView::perform_action(const std::string& id, const vanto_ui::a11y::Action& action) {
  using vanto_ui::a11y::ActionKind;
  struct InputId {
    const char* id;
    app::Input input;
    vanto_ui::TextInput* widget;
  };
  const InputId inputs[] = {{"git.open-path", app::Input::RepositoryPath, &app_.path_input},
                            {"git.commit-message", app::Input::CommitMessage, &app_.commit_input},
                            {"git.new-branch-name", app::Input::BranchName, &app_.branch_input},
                            {"git.stash-message", app::Input::StashMessage, &app_.stash_input}};
  for (const auto& in : inputs) {
    if (id != in.id) continue;
    // Focus and Press only move the focus; any other action goes to the input widget itself.
    if (action.kind == ActionKind::Focus || action.kind == ActionKind::Press) {
      app_.set_focus(in.input);
      return true;
    }
    return in.widget->perform_action(action);
  }
  // Anything else answers only Press or Default.
  if (action.kind != ActionKind::Press && action.kind != ActionKind::Default) return false;
  if (id == "git.open-repository" && app_.no_repository) {
    app_.open_repository_from_input();
    return true;
  }
  // Rebuilds the tree, so the search runs against the rectangles of the most recent frame; the
  // root itself is not a target.
  const auto root = accessibility();
  const auto* node = root.find(id);
  if (node == nullptr || node == &root) return false;
  const auto centre = node->rect.center();
  // Without a repository only the Open button acts; any other node is accepted and ignored.
  if (app_.no_repository) {
    if (view_.open_button_rect.contains(centre.x, centre.y)) app_.open_repository_from_input();
    return true;
  }
  // A single click at the centre takes the same path as the pointer, so an overlapping target that
  // click tests first can take it.
  click(centre.x, centre.y, 1);
  return true;
}

}  // namespace selvane::ui
