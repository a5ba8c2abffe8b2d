#include "ui/history_view.h"

#include <cmath>

#include "toolkit/button.h"
#include "toolkit/clipboard.h"
#include "ui/commit_diff_view.h"
#include "ui/draw_util.h"
#include "ui/long_text.h"
#include "ui/siphash.h"

namespace selvane::ui {
namespace {

namespace paint = vanto_ui::paint;
namespace surface = vanto_ui::surface;
using vanto_ui::Colors::lift;

// On a very wide window the list and the details text stop growing here;
// rows stretched further are read as one long line.
constexpr double kMaxListWidth = 960;
constexpr double kMaxTextMeasure = 760;
constexpr const char* kCopyMessage = "Copy full message";

Color lane_color(const vanto_ui::Theme& t, uint32_t lane) {
  const Color colors[] = {t.lane_extra_1, t.positive, t.warning, t.info, t.lane_extra_2, t.danger};
  return colors[lane % 6];
}

}  // namespace

LabelStyle label_style(const vanto_ui::Theme& t, RefLabelKind k) {
  switch (k) {
    case RefLabelKind::Head: return {Color::white(), t.accent};
    case RefLabelKind::Branch: return {t.text, t.well};
    // The tint is light in the light theme: white text on it would not read.
    case RefLabelKind::Remote: return {t.text, t.positive.with_alpha(60 / 255.0)};
    case RefLabelKind::Tag: return {t.page, t.warning.with_alpha(220 / 255.0)};
  }
  return {t.text, t.well};
}

namespace {

double row_height(Frame& f, double badge) {
  return std::max(
      badge + 9 + 3 + line_height(f, ui_style(13, 1)) + 2 + line_height(f, ui_style(12)) + f.theme.space_row, 68.0);
}

void draw_list(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& list) {
  const auto& th = f.theme;
  const auto& commits = app.snapshot.commits;
  const double Bh = std::max(line_height(f, ui_style(12, 1)) + 2.5, 18.0);
  const double Rh = row_height(f, Bh);
  view.history_row_height = Rh;
  paint::fill_rect(f.scene, f.transform, list, th.page);
  f.scene.push_clip(f.transform, list);
  const double x0 = list.x0, x1 = list.x1;
  const double gx = x0 + 16;
  auto lane_x = [&](uint32_t lane) { return gx + 9 + 18.0 * lane; };
  // A history with dozens of parallel lanes would push the text out of the
  // row: the graph gets at most half of it and is cut at a visible edge.
  const double graph_w = 18.0 * std::max<uint32_t>(app.snapshot.graph_lanes, 1) + 30;
  const double tx = x0 + std::min(graph_w, std::max(0.5 * list.width(), 48.0));
  const bool graph_cut = tx < x0 + graph_w;
  const Rect graph_clip{x0, list.y0, tx - 10, list.y1};
  auto row_top = [&](size_t i) { return list.y0 - app.history_scroll + static_cast<double>(i) * (Rh + th.space_row); };
  view.history_rows.clear();
  for (size_t i = 0; i < commits.size(); ++i) view.history_rows.push_back({x0, row_top(i), x1, row_top(i) + Rh});

  // Edges first, so the nodes sit on top of them.
  if (graph_cut) f.scene.push_clip(f.transform, graph_clip);
  for (const auto& e : app.history_layout.edges) {
    const double ya = row_top(e.child_row) + Rh / 2, yb = row_top(e.parent_row) + Rh / 2;
    if (std::max(ya, yb) < list.y0 - Rh || std::min(ya, yb) > list.y1 + Rh) continue;
    const double xa = lane_x(e.child_lane), xb = lane_x(e.parent_lane);
    const Color c = lane_color(th, std::max(e.child_lane, e.parent_lane));
    if (std::abs(xa - xb) < 0.5) {
      f.scene.stroke_line(f.transform, {xa, ya}, {xb, yb}, c, 2);
    } else {
      const double my = (ya + yb) / 2;
      f.scene.stroke_cubic(f.transform, {xa, ya}, {xa, my}, {xb, my}, {xb, yb}, c, 2);
    }
  }
  if (graph_cut) {
    f.scene.pop_clip();
    paint::fill_rect(f.scene, f.transform, {graph_clip.x1, list.y0, graph_clip.x1 + 1, list.y1}, th.border);
  }
  for (size_t i = 0; i < commits.size(); ++i) {
    const double yi = row_top(i);
    if (yi + Rh < list.y0 || yi > list.y1) continue;
    const CommitSummary& c = commits[i];
    if (i == app.selected_commit) {
      paint::fill_rect(f.scene, f.transform, {x0, yi, x1, yi + Rh}, lift(th, 0.72));
      paint::fill_rect(f.scene, f.transform, {x0, yi, x0 + 3, yi + Rh}, th.accent);
    }
    const uint32_t lane = i < app.history_layout.lanes.size() ? app.history_layout.lanes[i] : 0;
    const bool merge = c.parents.size() >= 2;
    const vanto_ui::Point centre{lane_x(lane), yi + Rh / 2};
    if (graph_cut) f.scene.push_clip(f.transform, graph_clip.intersect({x0, yi, x1, yi + Rh}));
    f.scene.fill_circle(f.transform, centre, merge ? 6.5 : 5, lane_color(th, lane));
    if (merge) f.scene.fill_circle(f.transform, centre, 2, th.page);
    if (graph_cut) f.scene.pop_clip();

    const std::string short_id = c.id.substr(0, 7);
    const double id_w = text_width(f, short_id, mono(12));
    const double id_left = x1 - 14 - id_w;
    text(f, short_id, id_left, yi + 10, mono(12), th.text_muted);

    double lx = tx;
    bool drew_label = false;
    const double room_end = id_left - th.space_gap;
    for (size_t k = 0; k < c.labels.size(); ++k) {
      const RefLabel& l = c.labels[k];
      const LabelStyle st = label_style(th, l.kind);
      std::string name = shown(l.name);
      double w = text_width(f, name, ui_style(12)) + 12;
      if (lx + w > room_end) {
        if (k != 0) break;
        name = f.text.elide_to_width_style(name, ui_style(12), room_end - lx - 12);
        w = text_width(f, name, ui_style(12)) + 12;
      }
      paint::fill_round(f.scene, f.transform, {lx, yi + 9, lx + w, yi + 9 + Bh}, st.fill, Bh / 2);
      text(f, name, lx + 6, centred_top(f, ui_style(12), yi + 9, Bh), ui_style(12), st.text);
      lx += w + 6;
      drew_label = true;
    }
    const double summary_top = drew_label ? yi + 9 + Bh + 3 : yi + 10;
    const double summary_end = drew_label ? x1 - 14 : id_left - th.space_gap;
    text_fit(f, shown(row_head(c.summary)), tx, summary_top, ui_style(13, 1), th.text,
             std::max(summary_end - tx, 12.0));
    const double author_top = summary_top + line_height(f, ui_style(13, 1)) + 2;
    const double aw =
        text_fit(f, shown(c.author_name), tx, author_top, ui_style(12), th.text, std::max(x1 - 14 - tx, 12.0));
    const double rx = tx + aw + th.space_gap;
    const double lh12 = line_height(f, ui_style(12));
    text_fit(f, "\u00b7  " + c.relative_time, rx, centred_top(f, ui_style(11.5), author_top, lh12), ui_style(11.5),
             th.text_muted, std::max(x1 - 14 - rx, 12.0));
    divider_h(f, x0 + 8, x1 - 8, yi + Rh + th.space_row / 2, lift(th, 0.35));
  }
  f.scene.pop_clip();
}

void draw_details(Frame& f, const app::SelvaneApp& app, ViewState& view, const Rect& d) {
  const auto& th = f.theme;
  view.copy_message_rect = {};
  paint::fill_rect(f.scene, f.transform, d, th.surface);
  paint::fill_rect(f.scene, f.transform, {d.x0, d.y0, d.x0 + 1, d.y1}, surface::edge_on(th, th.surface));
  if (app.selected_commit >= app.snapshot.commits.size()) return;
  const CommitSummary& c = app.snapshot.commits[app.selected_commit];
  f.scene.push_clip(f.transform, d);
  const double s = app.details_scroll;
  // Long lines are hard to read: on a wide window the text keeps a measure.
  const double l = d.x0 + 20, w = std::min(d.width() - 40, kMaxTextMeasure);
  // A heading of more than a kilobyte is no heading: the rest is cut too.
  const TextHead summary_head = text_head(c.summary, 1024);
  const std::string summary = shown(summary_head.head);
  const double hs = f.text.measure_styled(summary, ui_style(16, 2), w).h;
  f.text.draw_text_styled(f.scene, f.transform, summary, {l, d.y0 + 20 - s}, ui_style(16, 2), th.text, w);
  const double a = d.y0 + 20 - s + hs + 14;
  vanto_ui::Avatar::draw_at(f, {l, a}, 32, vanto_ui::Colors::categorical(th, avatar_color_index(c.author_email)),
                            vanto_ui::Avatar::initials_for_name(c.author_name));
  text(f, shown(c.author_name), l + 42, a, ui_style(13, 1), th.text);
  text(f, shown(c.author_email), l + 42, a + 17, ui_style(12), th.text_muted);
  double y = a + 44;
  auto row = [&](const char* key, const std::string& value, bool monospace) {
    text(f, key, l, y, ui_style(12), th.text_muted);
    text_fit(f, value, l + 70, y, monospace ? mono(12) : ui_style(12), th.text, w - 70);
    y += 22;
  };
  row("commit", c.id.substr(0, 12), true);
  row("date", c.relative_time, false);
  if (!c.parents.empty()) {
    std::string p;
    for (const auto& id : c.parents) p += (p.empty() ? "" : ", ") + id.substr(0, 7);
    row("parents", p, true);
  }
  if (!c.labels.empty()) {
    std::string names;
    for (const auto& label : c.labels) names += (names.empty() ? "" : ", ") + label.name;
    row("refs", shown(names), false);
  }
  y += 8;
  divider_h(f, l, d.x1 - 20, y, surface::edge_on(th, th.surface));
  y += 14;
  const TextHead body_head = text_head(c.body);
  // A message too long to lay out shows its head, and says so first (the cut
  // is thousands of pixels down), with the whole text to copy.
  if (summary_head.cut || body_head.cut) {
    const TextHead& cut = body_head.cut ? body_head : summary_head;
    text(f, cut_note(cut), l, y, ui_style(12), th.text_muted);
    y += line_height(f, ui_style(12)) + 8;
    const double bw = text_width(f, kCopyMessage, ui_style(11.5, 1)) + 20;
    const double bh = std::max(line_height(f, ui_style(11.5, 1)) + 12, 28.0);
    view.copy_message_rect = Rect{l, y, l + bw, y + bh}.intersect(d);
    vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 6, kCopyMessage, {l, y, l + bw, y + bh}, false, false, 11.5,
                            vanto_ui::ButtonSize::Compact, vanto_ui::ButtonTone::Neutral);
    y += bh + 14;
  }
  if (!c.body.empty()) {
    const std::string body = shown_lines(body_head.head);
    f.text.draw_text_styled(f.scene, f.transform, body, {l, y}, ui_style(13), th.text_body, w);
    y += f.text.measure_styled(body, ui_style(13), w).h + 18;
  }
  // The files as read for this commit; until then (or in a snapshot that
  // carries them) the record's own.
  const app::CommitView& cv = app.commit_view;
  const bool read = cv.id == c.id;
  const std::vector<FileChange>& files = read ? cv.files : c.files;
  if (read && cv.error) {
    text_fit(f, "The changed files could not be read: " + shown(*cv.error), l, y, ui_style(12), th.danger, w);
  } else if (!files.empty()) {
    text(f, "Changed files", l, y, ui_style(12, 2), th.text_muted);
    const double rx1 = std::min(d.x1 - 20, l + w);
    for (size_t i = 0; i < files.size(); ++i) {
      y += 24;
      if (y + 20 < d.y0) continue;
      if (y - 4 > d.y1) break;  // a commit of a thousand files draws the rows on screen
      const FileChange& file = files[i];
      const Rect row{l - 8, y - 4, rx1 + 8, y + 20};
      if (read && cv.open_file == i) {
        paint::fill_rect(f.scene, f.transform, row, lift(th, 0.72));
        paint::fill_rect(f.scene, f.transform, {row.x0, row.y0, row.x0 + 3, row.y1}, th.accent);
      }
      text(f, kind_letter(file.kind), l, y, mono(12), kind_color(th, file.kind));
      const std::string counts = "+" + std::to_string(file.added) + " -" + std::to_string(file.removed);
      const double cw = text_width(f, counts, mono(11.5));
      const std::string path = file.old_path ? *file.old_path + " \u2192 " + file.path : file.path;
      text_fit(f, shown(path), l + 18, y, ui_style(12), th.text, std::max(rx1 - cw - 12 - (l + 18), 12.0));
      text(f, counts, rx1 - cw, y + 1, mono(11.5), th.text_muted);
      if (read) view.commit_file_hits.push_back({row.intersect(d), i, file.path});
    }
    if (read && cv.more > 0) {
      y += 24;
      text(f, "and " + std::to_string(cv.more) + " more changed files", l + 18, y, ui_style(12), th.text_muted);
    }
  }
  f.scene.pop_clip();
}

}  // namespace

void draw_history_screen(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& content, bool overlay,
                         double reveal, double slide) {
  const double W = content.width();
  view.history_rows.clear();
  view.history_list_rect = {};
  view.commit_file_hits.clear();
  view.commit_diff_rect = view.commit_diff_close_rect = {};
  const bool diff_open = app.commit_view.diff.has_value();
  if (!overlay) {
    const double L = std::min({std::max(0.56 * W, 420.0), W - 320, kMaxListWidth});
    if (diff_open) {
      // The diff takes the list's place; the details keep the file list beside it.
      view.details_rect = {content.x0 + L, content.y0, content.x1, content.y1};
      draw_details(f, app, view, view.details_rect);
      draw_commit_diff(f, app, view, {content.x0, content.y0, content.x0 + L, content.y1});
      return;
    }
    const Rect list{content.x0, content.y0, content.x0 + L * reveal, content.y1};
    view.details_rect = {content.x0 + L * reveal, content.y0, content.x1, content.y1};
    draw_details(f, app, view, view.details_rect);
    if (reveal > 0.001) {
      view.history_list_rect = list;
      draw_list(f, app, view, list);
    }
    return;
  }
  view.details_rect = content;
  if (diff_open)
    draw_commit_diff(f, app, view, content);
  else
    draw_details(f, app, view, content);
  if (reveal > 0.001) {
    // The scrim goes between the details and the sliding list.
    paint::fill_rect(f.scene, f.transform, app.window_rect, Color::black().with_alpha(0.86 * reveal));
    const double left = content.x0 - (1 - slide) * 320;
    const Rect list{left, content.y0, left + 320, content.y1};
    view.history_list_rect = list;
    draw_list(f, app, view, list);
  }
}

bool click_commit_files(app::SelvaneApp& app, const ViewState& view, double x, double y) {
  for (const auto& hit : view.commit_file_hits) {
    if (!hit.rect.contains(x, y)) continue;
    // The rows are the frame on screen: the file must still be the one shown.
    const auto& files = app.commit_view.files;
    if (hit.index < files.size() && files[hit.index].path == hit.path) app.open_commit_file(hit.index);
    return true;
  }
  return false;
}

bool click_history_list(app::SelvaneApp& app, ViewState& view, double x, double y) {
  if (!view.history_list_rect.contains(x, y)) return false;
  for (size_t i = 0; i < view.history_rows.size(); ++i) {
    if (!view.history_rows[i].intersect(view.history_list_rect).contains(x, y)) continue;
    app.select_commit(i);
    return true;
  }
  return false;
}

bool click_commit_details(const app::SelvaneApp& app, const ViewState& view, double x, double y) {
  if (!view.copy_message_rect.contains(x, y) || app.selected_commit >= app.snapshot.commits.size()) return false;
  const CommitSummary& c = app.snapshot.commits[app.selected_commit];
  vanto_ui::clipboard::set_text(c.body.empty() ? c.summary : c.summary + "\n\n" + c.body);
  return true;
}

void move_commit_selection(app::SelvaneApp& app, int step) {
  const size_t n = app.snapshot.commits.size();
  if (n == 0) {
    app.details_scroll = 0;
    return;
  }
  const long next = std::clamp(static_cast<long>(app.selected_commit) + step, 0L, static_cast<long>(n) - 1);
  app.select_commit(static_cast<size_t>(next));
}

void reveal_selected_commit(app::SelvaneApp& app, const ViewState& view) {
  if (view.history_list_rect.is_empty()) return;
  const double pitch = view.history_row_height + 4;
  const double top = static_cast<double>(app.selected_commit) * pitch;
  const double bottom = top + view.history_row_height;
  const double height = view.history_list_rect.height();
  if (top < app.history_scroll) app.history_scroll = top;
  if (bottom > app.history_scroll + height) app.history_scroll = bottom - height;
}

double max_history_scroll(const app::SelvaneApp& app, const ViewState& view) {
  const double n = static_cast<double>(app.snapshot.commits.size());
  return std::max(n * (view.history_row_height + 4) + 8 - (app.window_rect.height() - view.header_height), 0.0);
}

void history_accessibility(const app::SelvaneApp& app, const ViewState& view,
                           std::vector<vanto_ui::a11y::AccessNode>& out) {
  for (const auto& hit : view.commit_file_hits) {
    const auto& files = app.commit_view.files;
    if (hit.index >= files.size() || files[hit.index].path != hit.path) continue;
    vanto_ui::a11y::AccessNode node;
    node.role = vanto_ui::a11y::Role::ListItem;
    node.id = file_element_id("git.commit-file", hit.path);
    node.name = "Open " + hit.path + " diff, " + kind_letter(files[hit.index].kind);
    node.selected = app.commit_view.open_file == hit.index;
    node.rect = hit.rect;
    out.push_back(std::move(node));
  }
  if (!view.commit_diff_close_rect.is_empty()) commit_diff_accessibility(view, out);
  for (size_t i = 0; i < view.history_rows.size() && i < app.snapshot.commits.size(); ++i) {
    const Rect r = view.history_rows[i].intersect(view.history_list_rect);
    if (r.is_empty()) continue;
    const CommitSummary& c = app.snapshot.commits[i];
    vanto_ui::a11y::AccessNode node;
    node.role = vanto_ui::a11y::Role::ListItem;
    node.id = "git.commit:" + c.id;
    node.name = std::string(row_head(c.summary)) + " by " + c.author_name + ", " + c.relative_time;
    node.selected = i == app.selected_commit;
    node.rect = r;
    out.push_back(std::move(node));
  }
  if (!view.copy_message_rect.is_empty()) {
    vanto_ui::a11y::AccessNode copy;
    copy.role = vanto_ui::a11y::Role::Button;
    copy.id = "git.commit.copy-message";
    copy.name = kCopyMessage;
    copy.rect = view.copy_message_rect;
    out.push_back(std::move(copy));
  }
}

}  // namespace selvane::ui
