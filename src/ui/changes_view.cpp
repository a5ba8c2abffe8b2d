#include "ui/changes_view.h"

#include <optional>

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

struct Metrics {
  double Rh, Sh, Eh, Av, Ih, Bh, Cb;
};

Metrics metrics(Frame& f) {
  const auto& th = f.theme;
  Metrics m;
  m.Rh = std::max(line_height(f, ui_style(12.5, 1)) + 12, 30.0);
  m.Sh = std::max(line_height(f, ui_style(12, 2)) + 12, 30.0);
  m.Eh = std::max(line_height(f, ui_style(12)) + 6, 22.0);
  m.Av = std::max(line_height(f, ui_style(11.5)), 22.0);
  m.Ih = std::max(2 * line_height(f, ui_style(13)) + 21, 54.0);
  m.Bh = std::max(line_height(f, ui_style(12, 2)) + 12, 30.0);
  m.Cb = std::max(th.space_pad + m.Av + 10 + m.Ih + 10 + m.Bh + th.space_pad, 150.0);
  return m;
}

const std::vector<FileChange>& list_of(const RepoSnapshot& s, uint8_t area) {
  return s.changes(change_area(area).value_or(ChangeArea::Untracked));
}

double draw_section(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& panel, const Metrics& m, double y,
                    uint8_t area, const char* title, const char* action) {
  const auto& th = f.theme;
  const auto& files = list_of(app.snapshot, area);
  const size_t n = files.size();
  const double px0 = panel.x0, px1 = panel.x1;
  const Rect& region = view.list_region;

  // Header band: action label, title, count badge.
  double limit = px1 - 14;
  if (n > 0) {
    const auto st = ui_style(11, 1);
    const double w = text_width(f, action, st);
    const double lx = px1 - 14 - w;
    text(f, action, lx, centred_top(f, st, y, m.Sh), st, th.accent);
    const Rect hit = Rect{lx - 4, y, px1, y + m.Sh}.intersect(region);
    if (!hit.is_empty())
      view.change_hits.push_back({area == 0 ? ChangeHit::UnstageAll : ChangeHit::StageAll, hit, area, 0, {}});
    limit = lx - th.space_gap;
  }
  const std::string count = std::to_string(n);
  const double badge_w = text_width(f, count, ui_style(10)) + 12;
  const double badge_h = std::max(line_height(f, ui_style(10, 1)) + 2.5, 16.0);
  const auto title_style = ui_style(12, 2);
  const double title_w = text_fit(f, title, px0 + 14, centred_top(f, title_style, y, m.Sh), title_style, th.text_muted,
                                  std::max(limit - th.space_gap - badge_w - (px0 + 14), th.min_text_width));
  const double bx = px0 + 14 + title_w + th.space_gap;
  const double by = y + (m.Sh - badge_h) / 2;
  surface::card(f.scene, f.transform, {bx, by, bx + badge_w, by + badge_h}, lift(th, 0.72), badge_h / 2, th);
  text(f, count, bx + 6, centred_top(f, ui_style(10), by, badge_h), ui_style(10), th.text);

  view.file_sections[area] = {y + m.Sh + th.space_row - (view.list_region.y0 - app.file_scroll), m.Rh + th.space_row,
                              m.Rh};
  if (n == 0) {
    const double ry = y + m.Sh + th.space_row;
    text(f, "— nothing here —", px0 + 20, centred_top(f, ui_style(12), ry, m.Eh), ui_style(12), th.text_muted);
    return ry + m.Eh;
  }
  double bottom = y;
  for (size_t i = 0; i < n; ++i) {
    const double r = y + m.Sh + th.space_row + static_cast<double>(i) * (m.Rh + th.space_row);
    const double b = r + m.Rh;
    bottom = b;
    if (b < region.y0 || r > region.y1) continue;  // scrolled out: keeps its place, no hits
    const FileChange& c = files[i];
    const double cr = px1 - 8, cl = cr - (2.0 / 3.0) * m.Rh;
    if (app.selected_area == area && app.selected_index == i) {
      paint::fill_rect(f.scene, f.transform, {px0, r, px1, b}, lift(th, 0.72));
      paint::fill_rect(f.scene, f.transform, {px0, r, px0 + 3, b}, th.accent);
    }
    double room_end = cl - 8;
    if (c.added != 0 || c.removed != 0) {
      const std::string counts = "+" + std::to_string(c.added) + " -" + std::to_string(c.removed);
      const double w = text_width(f, counts, mono(11));
      text(f, counts, cl - 8 - w, centred_top(f, mono(11), r, m.Rh), mono(11), th.text_muted);
      room_end = cl - 8 - w - 8;
    }
    text(f, kind_letter(c.kind), px0 + 14, centred_top(f, mono(12), r, m.Rh), mono(12), kind_color(th, c.kind));
    const auto slash = c.path.rfind('/');
    const std::string name = shown(slash == std::string::npos ? c.path : c.path.substr(slash + 1));
    const auto name_style = ui_style(12.5, 1);
    const double name_w =
        text_fit(f, name, px0 + 32, centred_top(f, name_style, r, m.Rh), name_style, th.text, room_end - (px0 + 32));
    if (slash != std::string::npos) {
      const double dx = px0 + 32 + name_w + 6;
      if (room_end - dx >= th.min_text_width)
        text_fit(f, shown(c.path.substr(0, slash)), dx, centred_top(f, ui_style(11), r, m.Rh), ui_style(11),
                 th.text_muted, room_end - dx);
    }
    const Rect control{cl, r + th.space_row, cr, b - th.space_row};
    surface::card(f.scene, f.transform, control, lift(th, 0.72), 4, th);
    const char* glyph = area == 0 ? "\u2212" : "+";
    const double gw = text_width(f, glyph, ui_style(14));
    text(f, glyph, control.x0 + (control.width() - gw) / 2, centred_top(f, ui_style(14), control.y0, control.height()),
         ui_style(14), area == 0 ? th.danger : th.positive);
    const Rect toggle = control.intersect(region);
    if (!toggle.is_empty()) view.change_hits.push_back({ChangeHit::Toggle, toggle, area, i, c.path});
    const Rect select = Rect{px0, r, cl - th.space_row, b}.intersect(region);
    if (!select.is_empty()) view.change_hits.push_back({ChangeHit::Select, select, area, i, c.path});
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
  const bool has_message = !trim(app.commit_input.text()).empty();
  if (app.amend) {
    if (app.amend->asking_for) return {"Rewrite pushed commit?", has_message, vanto_ui::ButtonTone::Destructive};
    return {"Amend last commit", has_message, vanto_ui::ButtonTone::Accent};
  }
  const size_t staged = app.snapshot.staged.size();
  std::string label =
      staged == 0 ? std::string("Commit") : "Commit " + std::to_string(staged) + " file" + (staged == 1 ? "" : "s");
  return {std::move(label), staged > 0 && has_message, vanto_ui::ButtonTone::Accent};
}

// The Amend check box at (x, row top); returns where the text after it starts.
double draw_amend_toggle(Frame& f, app::SelvaneApp& app, ViewState& view, double x, double top, double height) {
  const auto& th = f.theme;
  const double side = 14;
  const Rect box{x, top + (height - side) / 2, x + side, top + (height + side) / 2};
  const bool on = app.amend.has_value();
  if (on) {
    paint::fill_round(f.scene, f.transform, box, th.accent, 3);
    text(f, "\u2713", box.x0 + (side - text_width(f, "\u2713", ui_style(11, 2))) / 2,
         centred_top(f, ui_style(11, 2), box.y0, side), ui_style(11, 2), Color::white());
  } else {
    surface::card(f.scene, f.transform, box, th.page, 3, th);
  }
  const auto st = ui_style(11.5, 1);
  const double lw = text_width(f, "Amend", st);
  text(f, "Amend", box.x1 + 6, centred_top(f, st, top, height), st, on ? th.text : th.text_muted);
  const Rect hit{box.x0 - 2, top, box.x1 + 6 + lw + 2, top + height};
  view.change_hits.push_back({ChangeHit::Amend, hit, 0, 0, {}});
  return hit.x1 + 10;
}

}  // namespace

void draw_changes_panel(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect* panel_ptr) {
  view.change_hits.clear();
  if (panel_ptr == nullptr) {
    view.list_region = {};
    app.commit_input.apply_layout_external({});
    return;
  }
  const Rect panel = *panel_ptr;
  const auto& th = f.theme;
  const Metrics m = metrics(f);
  paint::fill_rect(f.scene, f.transform, panel, th.surface);
  paint::fill_rect(f.scene, f.transform, {panel.x1, panel.y0, panel.x1 + 1, panel.y1},
                   surface::edge_on(th, th.surface));

  view.list_region = {panel.x0, panel.y0, panel.x1, panel.y1 - m.Cb};
  f.scene.push_clip(f.transform, view.list_region);
  double y = panel.y0 - app.file_scroll;
  y = draw_section(f, app, view, panel, m, y, 0, "Staged Changes", "Unstage all");
  y = draw_section(f, app, view, panel, m, y, 1, "Unstaged Changes", "Stage all");
  y = draw_section(f, app, view, panel, m, y, 2, "Untracked Files", "Stage all");
  y = draw_discard_list(f, app, view, panel, ListRows{m.Sh, m.Rh}, y);
  view.file_list_height = y - (panel.y0 - app.file_scroll);
  f.scene.pop_clip();

  // Commit box.
  const double px0 = panel.x0, px1 = panel.x1, py1 = panel.y1;
  const double cy = py1 - m.Cb;
  paint::fill_rect(f.scene, f.transform, {px0, cy, px1, py1}, th.page);
  divider_h(f, px0, px1, cy, surface::edge_on(th, th.surface));
  const auto& snap = app.snapshot;
  vanto_ui::Avatar::draw_at(f, {px0 + th.space_pad, cy + th.space_pad}, m.Av,
                            vanto_ui::Colors::categorical(th, avatar_color_index(snap.user_email)),
                            vanto_ui::Avatar::initials_for_name(snap.user_name));
  const std::string author =
      snap.user_name.empty() ? std::string("Set git identity") : shown(snap.user_name + " <" + snap.user_email + ">");
  text_fit(f, author, px0 + th.space_pad + m.Av + th.space_gap, centred_top(f, ui_style(11.5), cy + th.space_pad, m.Av),
           ui_style(11.5), th.text_muted,
           std::max(px1 - px0 - m.Av - 3 * th.space_pad - th.space_gap, th.min_text_width));
  const Rect input{px0 + th.space_pad, cy + th.space_pad + m.Av + 10, px1 - th.space_pad,
                   py1 - th.space_pad - m.Bh - 10};
  app.commit_input.apply_layout_external(input);
  app.commit_input.draw(f);
  view.change_hits.push_back({ChangeHit::FocusMessage, input, 0, 0, {}});

  const CommitButton cb = commit_button(app);
  const double w = std::max(text_width(f, cb.label, ui_style(12, 2)) + 2 * th.space_pad, 138.0);
  const Rect button{px1 - th.space_pad - w, py1 - th.space_pad - m.Bh, px1 - th.space_pad, py1 - th.space_pad};
  vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 6, cb.label, button, false, !cb.enabled, 12,
                          vanto_ui::ButtonSize::Regular, cb.tone);
  if (app.amend && app.amend->asking_for) app.amend->question_shown = true;
  if (cb.enabled) view.change_hits.push_back({ChangeHit::Commit, button, 0, 0, {}});
  const double after_toggle = draw_amend_toggle(f, app, view, px0 + th.space_pad, button.y0, m.Bh);
  text_fit(f, "on " + shown(snap.head_label), after_toggle, centred_top(f, ui_style(11.5), button.y0, m.Bh),
           ui_style(11.5), th.text_muted, std::max(button.x0 - 10 - after_toggle, th.min_text_width));
}

static std::optional<size_t> shown_row_now(const app::SelvaneApp& app, const ChangeHit& hit) {
  const auto& files = list_of(app.snapshot, hit.area);
  if (hit.index < files.size() && files[hit.index].path == hit.path) return hit.index;
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i].path == hit.path) return i;
  return std::nullopt;
}

bool click_changes_panel(app::SelvaneApp& app, ViewState& view, double x, double y, int clicks) {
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
      // The discard the row showed, by its id: refused if undone meanwhile.
      case ChangeHit::Restore: app.undo_discard(hit.path); break;
    }
    return true;
  }
  if (app.amend) app.amend->asking_for.reset();
  return false;
}

void toggle_selected_file(app::SelvaneApp& app) {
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
    if (app.selected_area <= 2) pos += s.changes(area).size();
  }
  size_t p = static_cast<size_t>(std::clamp(static_cast<long>(pos) + step, 0L, static_cast<long>(total) - 1));
  for (ChangeArea area : kChangeAreas) {
    const size_t n = s.changes(area).size();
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
  const double top = section.first_top + static_cast<double>(app.selected_index) * section.pitch;
  const double bottom = top + section.row_height;
  const double height = view.list_region.height();
  if (top < app.file_scroll) app.file_scroll = top;
  if (bottom > app.file_scroll + height) app.file_scroll = bottom - height;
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
      case ChangeHit::FocusMessage:
        node = app.commit_input.accessibility();
        node.id = "git.commit-message";
        node.name = "Commit message";
        break;
      case ChangeHit::Restore: {
        const auto& list = app.discards;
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
