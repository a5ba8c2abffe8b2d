/*
 * Draws the changes panel: three scrolling lists of changed files (staged, unstaged, untracked)
 * followed by the discard list, and a fixed commit box at the bottom with author, message input,
 * options and commit button. Each frame the drawing clears view.change_hits and refills it with
 * the rectangle, kind, area, index and path of each clickable part still visible.
 * click_changes_panel and changes_accessibility then work from that list, re-checking rows against
 * the current snapshot because the lists may have changed since the frame. Drawing also records
 * each section's row geometry and the content height, which reveal_selected_file and
 * max_file_scroll use to scroll.
 */
#include "ui/changes_view.h"

#include <optional>

#include "repo/ops/discard_record.h"
#include "repo/text.h"
#include "toolkit/button.h"
#include "ui/discard_list.h"
#include "ui/draw_util.h"
#include "ui/siphash.h"

namespace selvane::ui {
namespace {

using vanto_ui::Colors::lift;
namespace paint = vanto_ui::paint;
namespace surface = vanto_ui::surface;

// Each height is the line height of its text style plus padding, with a floor so that small fonts
// still give usable targets.
struct Metrics {
  double row_height, section_height, empty_height, avatar_size, input_height, option_height, button_height,
      commit_box_height;
};

Metrics metrics(Frame& f) {
  const auto& th = f.theme;
  Metrics m;
  m.row_height = std::max(line_height(f, ui_style(12.5, 1)) + 12, 30.0);
  m.section_height = std::max(line_height(f, ui_style(12, 2)) + 12, 30.0);
  m.empty_height = std::max(line_height(f, ui_style(12)) + 6, 22.0);
  m.avatar_size = std::max(line_height(f, ui_style(11.5)), 22.0);
  m.input_height = std::max(2 * line_height(f, ui_style(13)) + 21, 54.0);
  m.option_height = std::max(line_height(f, ui_style(11.5, 1)) + 6, 20.0);
  m.button_height = std::max(line_height(f, ui_style(12, 2)) + 12, 30.0);
  // The sum matches the parts draw_changes_panel stacks in the box, so the message input there
  // comes out exactly input_height tall; with pad 12, avatar 22, input 54, options 20 and button
  // 30 it is 12+22+10+54+8+20+8+30+12 = 176.
  m.commit_box_height =
      th.space_pad + m.avatar_size + 10 + m.input_height + 8 + m.option_height + 8 + m.button_height + th.space_pad;
  return m;
}

const std::vector<FileChange>& list_of(const RepoSnapshot& s, uint8_t area) {
  // An area code that change_area cannot map yields the untracked list.
  return s.changes(change_area(area).value_or(ChangeArea::Untracked));
}

// The band above a list: its stage-all or unstage-all action, its title and
// the count badge.
void draw_section_header(Frame& f, ViewState& view, const Rect& panel, const Metrics& m, double y, uint8_t area,
                         const char* title, const char* action, size_t count) {
  const auto& th = f.theme;
  double limit = panel.x1 - 14;
  if (count > 0) {
    const auto st = ui_style(11, 1);
    const double action_w = text_width(f, action, st);
    const double action_x = panel.x1 - 14 - action_w;
    text(f, action, action_x, centred_top(f, st, y, m.section_height), st, th.accent);
    // The action's hit is clipped to the visible list region, so a header scrolled fully out of
    // view records none; area 0 (staged) unstages all, and any other area stages all.
    const Rect hit = Rect{action_x - 4, y, panel.x1, y + m.section_height}.intersect(view.list_region);
    if (!hit.is_empty())
      view.change_hits.push_back({area == 0 ? ChangeHit::UnstageAll : ChangeHit::StageAll, hit, area, 0, {}});
    limit = action_x - th.space_gap;
  }
  const std::string shown_count = std::to_string(count);
  const double badge_w = text_width(f, shown_count, ui_style(10)) + 12;
  const double badge_h = std::max(line_height(f, ui_style(10, 1)) + 2.5, 16.0);
  const auto title_style = ui_style(12, 2);
  // The title gets whatever lies between the left margin and the badge, never less than
  // min_text_width, and the width text_fit returns places the badge right after it.
  const double title_w =
      text_fit(f, title, panel.x0 + 14, centred_top(f, title_style, y, m.section_height), title_style, th.text_muted,
               std::max(limit - th.space_gap - badge_w - (panel.x0 + 14), th.min_text_width));
  const double badge_x = panel.x0 + 14 + title_w + th.space_gap;
  const double badge_y = y + (m.section_height - badge_h) / 2;
  surface::card(f.scene, f.transform, {badge_x, badge_y, badge_x + badge_w, badge_y + badge_h}, lift(th, 0.72),
                badge_h / 2, th);
  text(f, shown_count, badge_x + 6, centred_top(f, ui_style(10), badge_y, badge_h), ui_style(10), th.text);
}

// One file's row between `top` and `bottom`: selection, kind letter, name and
// folder, line counts and the stage or unstage control, with their hits.
void draw_file_row(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& panel, const Metrics& m, uint8_t area,
                   size_t index, const FileChange& c, double top, double bottom) {
  const auto& th = f.theme;
  const Rect& region = view.list_region;
  // The stage control is two thirds of a row wide and 8 in from the right edge: with rows 30 high
  // it spans x1 - 28 to x1 - 8.
  const double control_right = panel.x1 - 8, control_left = control_right - (2.0 / 3.0) * m.row_height;
  if (app.selected_area == area && app.selected_index == index) {
    paint::fill_rect(f.scene, f.transform, {panel.x0, top, panel.x1, bottom}, lift(th, 0.72));
    paint::fill_rect(f.scene, f.transform, {panel.x0, top, panel.x0 + 3, bottom}, th.accent);
  }
  double room_end = control_left - 8;
  if (c.added != 0 || c.removed != 0) {
    const std::string counts = "+" + std::to_string(c.added) + " -" + std::to_string(c.removed);
    const double w = text_width(f, counts, mono(11));
    text(f, counts, control_left - 8 - w, centred_top(f, mono(11), top, m.row_height), mono(11), th.text_muted);
    // The line counts take their width off the name's room, leaving 8 pixels on either side.
    room_end = control_left - 8 - w - 8;
  }
  text(f, kind_letter(c.kind), panel.x0 + 14, centred_top(f, mono(12), top, m.row_height), mono(12),
       kind_color(th, c.kind));
  // A nested repository's row ends in '/': its name is its own last folder.
  const auto slash = c.path.size() < 2 ? std::string::npos : c.path.rfind('/', c.path.size() - 2);
  // Searching from size - 2 ignores a trailing slash, so "lib/sub/" splits at 3 into name "sub/"
  // and folder "lib", while "a.txt" has no folder.
  const std::string name = shown(slash == std::string::npos ? c.path : c.path.substr(slash + 1));
  const auto name_style = ui_style(12.5, 1);
  const double name_w = text_fit(f, name, panel.x0 + 32, centred_top(f, name_style, top, m.row_height), name_style,
                                 th.text, room_end - (panel.x0 + 32));
  if (slash != std::string::npos) {
    const double folder_x = panel.x0 + 32 + name_w + 6;
    if (room_end - folder_x >= th.min_text_width)
      text_fit(f, shown(c.path.substr(0, slash)), folder_x, centred_top(f, ui_style(11), top, m.row_height),
               ui_style(11), th.text_muted, room_end - folder_x);
  }
  const Rect control{control_left, top + th.space_row, control_right, bottom - th.space_row};
  surface::card(f.scene, f.transform, control, lift(th, 0.72), 4, th);
  const char* glyph = area == 0 ? "\u2212" : "+";
  const double glyph_w = text_width(f, glyph, ui_style(14));
  text(f, glyph, control.x0 + (control.width() - glyph_w) / 2,
       centred_top(f, ui_style(14), control.y0, control.height()), ui_style(14), area == 0 ? th.danger : th.positive);
  const Rect toggle = control.intersect(region);
  if (!toggle.is_empty()) view.change_hits.push_back({ChangeHit::Toggle, toggle, area, index, c.path});
  // The select hit stops space_row short of the control so the two hits never overlap; both are
  // clipped to the list region and dropped when scrolled out.
  const Rect select = Rect{panel.x0, top, control_left - th.space_row, bottom}.intersect(region);
  if (!select.is_empty()) view.change_hits.push_back({ChangeHit::Select, select, area, index, c.path});
}

// One list: its header, then its rows (or "nothing here"); returns the y
// below it.
double draw_section(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& panel, const Metrics& m, double y,
                    uint8_t area, const char* title, const char* action) {
  const auto& th = f.theme;
  const auto& files = list_of(app.snapshot, area);
  const Rect& region = view.list_region;
  draw_section_header(f, view, panel, m, y, area, title, action, files.size());
  // first_top is kept in content coordinates: subtracting the list's top at the current scroll
  // makes it independent of file_scroll, so reveal_selected_file can compare it with a scroll
  // value.
  view.file_sections[area] = {y + m.section_height + th.space_row - (view.list_region.y0 - app.file_scroll),
                              m.row_height + th.space_row, m.row_height};
  if (files.empty()) {
    const double ry = y + m.section_height + th.space_row;
    text(f, "— nothing here —", panel.x0 + 20, centred_top(f, ui_style(12), ry, m.empty_height), ui_style(12),
         th.text_muted);
    return ry + m.empty_height;
  }
  double bottom = y;
  for (size_t i = 0; i < files.size(); ++i) {
    const double top = y + m.section_height + th.space_row + static_cast<double>(i) * (m.row_height + th.space_row);
    bottom = top + m.row_height;
    if (bottom < region.y0 || top > region.y1) continue;  // scrolled out: keeps its place, no hits
    draw_file_row(f, app, view, panel, m, area, i, files[i], top, bottom);
  }
  return bottom + 8;
}

struct CommitButton {
  std::string label;
  bool enabled;
  vanto_ui::ButtonTone tone;
};

// Commit needs staged files and a message; an amend needs only a message.
CommitButton commit_button(const app::SelvaneApp& app) {
  // trim makes a message of only whitespace count as no message.
  const bool has_message = !trim(app.commit_input.text()).empty();
  if (app.amend) {
    if (app.amend->asking_for) return {"Rewrite pushed commit?", has_message, vanto_ui::ButtonTone::Destructive};
    return {"Amend last commit", has_message, vanto_ui::ButtonTone::Accent};
  }
  const size_t staged = app.snapshot.staged.size();
  // One staged file gives "Commit 1 file" and three give "Commit 3 files"; with none the label is
  // just "Commit" and the button is disabled.
  std::string label =
      staged == 0 ? std::string("Commit") : "Commit " + std::to_string(staged) + " file" + (staged == 1 ? "" : "s");
  return {std::move(label), staged > 0 && has_message, vanto_ui::ButtonTone::Accent};
}

// A check box of the commit box (Amend, Skip hooks) at (x, row top);
// returns where the next one starts.
double draw_check(Frame& f, ViewState& view, double x, double top, double height, const char* label, bool on,
                  ChangeHit::Kind kind) {
  const Rect hit = draw_check_box(f, x, top, height, label, on);
  // Check box hits carry no area, index or path; a click on one is dispatched by its kind alone.
  view.change_hits.push_back({kind, hit, 0, 0, {}});
  return hit.x1 + 14;
}

}  // namespace

void draw_changes_panel(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect* panel_ptr) {
  // The hits are rebuilt from scratch each frame, so they describe what is on screen now.
  view.change_hits.clear();
  if (panel_ptr == nullptr) {
    view.list_region = {};
    // Without a panel the input gets a zero rectangle, which hides it, and the empty list region
    // makes reveal_selected_file return early.
    app.commit_input.apply_layout_external({});
    return;
  }
  const Rect panel = *panel_ptr;
  const auto& th = f.theme;
  const Metrics m = metrics(f);
  paint::fill_rect(f.scene, f.transform, panel, th.surface);
  paint::fill_rect(f.scene, f.transform, {panel.x1, panel.y0, panel.x1 + 1, panel.y1},
                   surface::edge_on(th, th.surface));

  // The lists scroll in the region above the commit box; the box stays fixed and is drawn after
  // the clip is popped.
  view.list_region = {panel.x0, panel.y0, panel.x1, panel.y1 - m.commit_box_height};
  f.scene.push_clip(f.transform, view.list_region);
  // y starts file_scroll above the panel top, so every section below is drawn at its scrolled
  // position.
  double y = panel.y0 - app.file_scroll;
  y = draw_section(f, app, view, panel, m, y, 0, "Staged Changes", "Unstage all");
  y = draw_section(f, app, view, panel, m, y, 1, "Unstaged Changes", "Stage all");
  y = draw_section(f, app, view, panel, m, y, 2, "Untracked Files", "Stage all");
  y = draw_discard_list(f, app, view, panel, ListRows{m.section_height, m.row_height}, y);
  // The content height, independent of scroll, is what max_file_scroll compares with the region's
  // height.
  view.file_list_height = y - (panel.y0 - app.file_scroll);
  f.scene.pop_clip();

  // Commit box.
  const double px0 = panel.x0, px1 = panel.x1, py1 = panel.y1;
  const double cy = py1 - m.commit_box_height;
  paint::fill_rect(f.scene, f.transform, {px0, cy, px1, py1}, th.page);
  divider_h(f, px0, px1, cy, surface::edge_on(th, th.surface));
  const auto& snap = app.snapshot;
  vanto_ui::Avatar::draw_at(f, {px0 + th.space_pad, cy + th.space_pad}, m.avatar_size,
                            vanto_ui::Colors::categorical(th, avatar_color_index(snap.user_email)),
                            vanto_ui::Avatar::initials_for_name(snap.user_name));
  const std::string author =
      snap.user_name.empty() ? std::string("Set git identity") : shown(snap.user_name + " <" + snap.user_email + ">");
  text_fit(f, author, px0 + th.space_pad + m.avatar_size + th.space_gap,
           centred_top(f, ui_style(11.5), cy + th.space_pad, m.avatar_size), ui_style(11.5), th.text_muted,
           std::max(px1 - px0 - m.avatar_size - 3 * th.space_pad - th.space_gap, th.min_text_width));
  const double options_top = py1 - th.space_pad - m.button_height - 8 - m.option_height;
  const Rect input{px0 + th.space_pad, cy + th.space_pad + m.avatar_size + 10, px1 - th.space_pad, options_top - 8};
  app.commit_input.apply_layout_external(input);
  app.commit_input.draw(f);
  // This hit is pushed before the button and check boxes, and click_changes_panel acts on the
  // first hit that contains the point.
  view.change_hits.push_back({ChangeHit::FocusMessage, input, 0, 0, {}});

  const CommitButton cb = commit_button(app);
  // The button is never narrower than 138 pixels, whatever its label.
  const double w = std::max(text_width(f, cb.label, ui_style(12, 2)) + 2 * th.space_pad, 138.0);
  const Rect button{px1 - th.space_pad - w, py1 - th.space_pad - m.button_height, px1 - th.space_pad,
                    py1 - th.space_pad};
  vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 6, cb.label, button, false, !cb.enabled, 12,
                          vanto_ui::ButtonSize::Regular, cb.tone);
  // Records that the question about rewriting a pushed commit has been put on screen.
  if (app.amend && app.amend->asking_for) app.amend->question_shown = true;
  // A disabled button is painted but gets no hit, so a click on it is handled as a click outside
  // every hit.
  if (cb.enabled) view.change_hits.push_back({ChangeHit::Commit, button, 0, 0, {}});
  // How the next commit runs, on a row of their own: both stay whole in
  // the narrowest panel, beside the branch it goes on and the button.
  const double after_amend = draw_check(f, view, px0 + th.space_pad, options_top, m.option_height, "Amend",
                                        app.amend.has_value(), ChangeHit::Amend);
  draw_check(f, view, after_amend, options_top, m.option_height, "Skip hooks", app.skip_hooks, ChangeHit::SkipHooks);
  const double on_x = px0 + th.space_pad;
  text_fit(f, "on " + shown(snap.head_label), on_x, centred_top(f, ui_style(11.5), button.y0, m.button_height),
           ui_style(11.5), th.text_muted, std::max(button.x0 - 10 - on_x, th.min_text_width));
}

static std::optional<size_t> shown_row_now(const app::SelvaneApp& app, const ChangeHit& hit) {
  const auto& files = list_of(app.snapshot, hit.area);
  // The row at the recorded index is tried first; if the list has shifted the path is searched
  // for, and nullopt means the file is no longer in that list.
  if (hit.index < files.size() && files[hit.index].path == hit.path) return hit.index;
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i].path == hit.path) return i;
  return std::nullopt;
}

bool click_changes_panel(app::SelvaneApp& app, ViewState& view, double x, double y, int clicks) {
  // Any click in the panel cancels a pending discard.
  app.pending_discard = {};
  for (const ChangeHit& hit : view.change_hits) {
    if (!hit.rect.contains(x, y)) continue;
    // Only Commit answers the question about a pushed commit; anything else drops it.
    if (app.amend && hit.kind != ChangeHit::Commit) app.amend->asking_for.reset();
    // The hit list is the frame on screen; the lists may have changed since.
    std::optional<size_t> row;
    if (hit.kind == ChangeHit::Select || hit.kind == ChangeHit::Toggle) {
      row = shown_row_now(app, hit);
      if (!row) {
        // The click is still consumed, with a notice, so nothing acts on a row other than the one
        // that was shown.
        app.notice = hit.path + " moved before the click arrived; nothing was done";
        return true;
      }
    }
    switch (hit.kind) {
      case ChangeHit::Select: app.select_change(change_area(hit.area).value_or(ChangeArea::Untracked), *row); break;
      case ChangeHit::Toggle: app.stage_entry(hit.area, *row); break;
      case ChangeHit::StageAll: app.stage_all_changes(); break;
      case ChangeHit::UnstageAll: app.unstage_all_changes(); break;
      case ChangeHit::Commit:
        if (app.amend)
          app.amend_from_input(clicks);
        else
          app.commit_from_input();
        break;
      case ChangeHit::FocusMessage: app.set_focus(app::Input::CommitMessage); break;
      case ChangeHit::Amend: app.set_amend(!app.amend); break;
      case ChangeHit::SkipHooks: app.skip_hooks = !app.skip_hooks; break;
      // The discard the row showed, by its id: refused if undone meanwhile.
      case ChangeHit::Restore: app.undo_discard(hit.path); break;
    }
    return true;
  }
  // A click that hits nothing also drops the pending question and returns false, leaving the click
  // to the caller.
  if (app.amend) app.amend->asking_for.reset();
  return false;
}

void toggle_selected_file(app::SelvaneApp& app) {
  // With an area code above 2 or an index past its list's end there is no file to toggle, and
  // nothing happens.
  if (app.selected_area > 2 || app.selected_index >= list_of(app.snapshot, app.selected_area).size()) return;
  app.pending_discard = {};
  app.stage_entry(app.selected_area, app.selected_index);
}

void move_file_selection(app::SelvaneApp& app, int step) {
  // The three lists read as one, staged first, as they are drawn.
  const auto& s = app.snapshot;
  const size_t total = s.staged.size() + s.unstaged.size() + s.untracked.size();
  if (total == 0) return;
  size_t pos = 0;
  for (ChangeArea area : kChangeAreas) {
    if (static_cast<uint8_t>(area) == app.selected_area) {
      pos += app.selected_index;
      break;
    }
    // Worked example: with 2 staged, 3 unstaged and 1 untracked files and unstaged index 1
    // selected, pos is 2 + 1 = 3; a step of +1 gives 4, which the second loop turns into unstaged
    // index 2. When selected_area is above 2 nothing is added and pos stays 0.
    if (app.selected_area <= 2) pos += s.changes(area).size();
  }
  // The move is clamped to the combined list, so stepping past either end stops on the first or
  // last file.
  size_t p = static_cast<size_t>(std::clamp(static_cast<long>(pos) + step, 0L, static_cast<long>(total) - 1));
  for (ChangeArea area : kChangeAreas) {
    const size_t n = s.changes(area).size();
    // Untracked takes any remainder of p.
    if (p < n || area == ChangeArea::Untracked) return app.select_change(area, p);
    p -= n;
  }
}

double max_file_scroll(const ViewState& view) {
  return std::max(view.file_list_height - view.list_region.height(), 0.0);
}

void reveal_selected_file(app::SelvaneApp& app, const ViewState& view) {
  if (app.selected_area > 2 || view.list_region.is_empty()) return;
  const auto& section = view.file_sections[app.selected_area];
  // Uses the geometry recorded by the last draw; first_top and pitch are in content coordinates,
  // comparable with file_scroll.
  const double top = section.first_top + static_cast<double>(app.selected_index) * section.pitch;
  const double bottom = top + section.row_height;
  const double height = view.list_region.height();
  if (top < app.file_scroll) app.file_scroll = top;
  if (bottom > app.file_scroll + height) app.file_scroll = bottom - height;
  // The upper bound is widened to the current scroll so that a scroll just set to reveal a row is
  // not pulled back when it exceeds the last frame's maximum; with a 200-high region, scroll 0 and
  // a row at 380 to 410, the scroll becomes 210.
  app.file_scroll = std::clamp(app.file_scroll, 0.0, std::max(max_file_scroll(view), app.file_scroll));
}

void changes_accessibility(const app::SelvaneApp& app, const ViewState& view,
                           std::vector<vanto_ui::a11y::AccessNode>& out) {
  using vanto_ui::a11y::AccessNode;
  using vanto_ui::a11y::Role;
  for (const ChangeHit& hit : view.change_hits) {
    AccessNode node;
    node.rect = hit.rect;
    const char* area = area_name(hit.area);
    // Named after what the frame showed: the snapshot may have moved on.
    const auto& files = list_of(app.snapshot, hit.area);
    // Unlike a click, the row is taken only at its recorded index; if that index now holds another
    // path, the node is left out rather than searched for.
    const FileChange* c = hit.index < files.size() && files[hit.index].path == hit.path ? &files[hit.index] : nullptr;
    switch (hit.kind) {
      case ChangeHit::Select:
        if (!c) continue;
        node.role = Role::ListItem;
        node.id = file_element_id(std::string("git.change.open:") + area, c->path);
        node.name = "Open " + c->path + " diff, " + kind_letter(c->kind);
        node.selected = app.selected_area == hit.area && app.selected_index == hit.index;
        break;
      case ChangeHit::Toggle: {
        if (!c) continue;
        const char* verb = hit.area == 0 ? "Unstage" : "Stage";
        node.role = Role::Button;
        node.id = file_element_id(std::string("git.change.") + verb + ":" + area, c->path);
        node.name = std::string(verb) + " " + c->path;
        break;
      }
      case ChangeHit::StageAll:
        node.role = Role::Button;
        node.id = std::string("git.changes.stage-all:") + area;
        node.name = "Stage all changes";
        break;
      case ChangeHit::UnstageAll:
        node.role = Role::Button;
        node.id = std::string("git.changes.unstage-all:") + area;
        node.name = "Unstage all changes";
        break;
      case ChangeHit::Commit:
        node.role = Role::Button;
        node.id = "git.changes.commit";
        node.name = !app.amend              ? "Commit staged changes"
                    : app.amend->asking_for ? "Rewrite the pushed commit"
                                            : "Amend the last commit with the staged changes";
        break;
      case ChangeHit::Amend:
        node.role = Role::Button;
        node.id = "git.changes.amend";
        node.name = "Amend the last commit";
        node.selected = app.amend.has_value();
        break;
      case ChangeHit::SkipHooks:
        node.role = Role::Button;
        node.id = "git.changes.skip-hooks";
        node.name = "Skip hooks: commit without running the pre-commit and commit-msg hooks";
        node.selected = app.skip_hooks;
        break;
      case ChangeHit::FocusMessage:
        // The message input supplies its own node, with the text as description and focus as
        // selected; only the id and name are replaced.
        node = app.commit_input.accessibility();
        node.id = "git.commit-message";
        node.name = "Commit message";
        break;
      case ChangeHit::Restore: {
        const auto& list = app.discards;
        // For Restore hits the path field holds the discard's id, and the node is dropped when the
        // discard at that index is no longer the same one.
        if (hit.index >= list.size() || list[hit.index].id != hit.path) continue;
        node.role = Role::Button;
        node.id = "git.discarded.restore:" + hit.path;
        node.name = "Restore " + paths_in_short(list[hit.index].paths);
        break;
      }
    }
    out.push_back(std::move(node));
  }
}

}  // namespace selvane::ui
