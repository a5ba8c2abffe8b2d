#include "ui/history_view.h"

#include <cmath>

#include "toolkit/button.h"
#include "toolkit/clipboard.h"
#include "toolkit/format.h"
#include "ui/commit_diff_view.h"
#include "ui/date_text.h"
#include "ui/draw_util.h"
#include "ui/lane_fold.h"
#include "ui/long_text.h"
#include "ui/signature_text.h"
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
constexpr double kMergeDotRadius = 6.5;

Color lane_color(const vanto_ui::Theme& t, uint32_t lane) {
  const Color colors[] = {t.lane_extra_1, t.positive, t.warning, t.info, t.lane_extra_2, t.danger};
  return colors[lane % 6];
}

// Why the History list is empty: an unborn branch (a read that failed says
// so in the status line).
std::string empty_history_text(const app::SelvaneApp& app) {
  return "No commits yet on " + shown(app.snapshot.head_label);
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

// Where everything of the commit list goes, worked out once per frame.
struct ListGeometry {
  Rect list;
  double label_height = 0;  // a reference label's pill
  double row_height = 0;
  double row_gap = 0;
  double scroll = 0;
  double graph_left = 0;
  double text_left = 0;  // where labels, summary and author start
  // A history with dozens of parallel lanes would push the text out of the
  // row: the graph gets at most half of it, ends at a visible edge, and the
  // lanes past its room are folded into the last column.
  bool graph_cut = false;
  Rect graph_clip;
  LaneFold lanes;

  double lane_x(uint32_t lane) const { return lanes.x(lane); }
  double row_top(size_t row) const { return list.y0 - scroll + static_cast<double>(row) * (row_height + row_gap); }
  double row_middle(size_t row) const { return row_top(row) + row_height / 2; }
};

ListGeometry list_geometry(Frame& f, const app::SelvaneApp& app, const Rect& list) {
  ListGeometry g;
  g.list = list;
  g.label_height = std::max(line_height(f, ui_style(12, 1)) + 2.5, 18.0);
  g.row_height = row_height(f, g.label_height);
  g.row_gap = f.theme.space_row;
  g.scroll = app.history_scroll;
  g.graph_left = list.x0 + 16;
  const double graph_width = 18.0 * std::max<uint32_t>(app.snapshot.graph_lanes, 1) + 30;
  g.text_left = list.x0 + std::min(graph_width, std::max(0.5 * list.width(), 48.0));
  g.graph_cut = g.text_left < list.x0 + graph_width;
  g.graph_clip = {list.x0, list.y0, g.text_left - 10, list.y1};
  g.lanes = fold_lanes(app.snapshot.graph_lanes, g.graph_left + 9, g.graph_clip.x1, 18, kMergeDotRadius);
  return g;
}

// Edges go first, so the nodes sit on top of them. An edge between two
// folded lanes runs inside the edge marker, muted: its colour would claim a
// lane the reader cannot follow.
void draw_graph_edges(Frame& f, const app::SelvaneApp& app, const ListGeometry& g) {
  const auto& th = f.theme;
  if (g.graph_cut) f.scene.push_clip(f.transform, g.graph_clip);
  for (const auto& e : app.history_layout.edges) {
    const double child_y = g.row_middle(e.child_row), parent_y = g.row_middle(e.parent_row);
    if (std::max(child_y, parent_y) < g.list.y0 - g.row_height ||
        std::min(child_y, parent_y) > g.list.y1 + g.row_height)
      continue;
    const double child_x = g.lane_x(e.child_lane), parent_x = g.lane_x(e.parent_lane);
    const bool inside_marker = g.lanes.is_folded(e.child_lane) && g.lanes.is_folded(e.parent_lane);
    const Color c =
        inside_marker ? th.text_muted.with_alpha(0.45) : lane_color(th, std::max(e.child_lane, e.parent_lane));
    if (std::abs(child_x - parent_x) < 0.5) {
      f.scene.stroke_line(f.transform, {child_x, child_y}, {parent_x, parent_y}, c, 2);
    } else {
      const double bend_y = (child_y + parent_y) / 2;
      f.scene.stroke_cubic(f.transform, {child_x, child_y}, {child_x, bend_y}, {parent_x, bend_y}, {parent_x, parent_y},
                           c, 2);
    }
  }
  if (g.graph_cut) {
    f.scene.pop_clip();
    const double edge_x = g.graph_clip.x1;
    paint::fill_rect(f.scene, f.transform, {edge_x, g.list.y0, edge_x + 1, g.list.y1}, th.border);
  }
}

// A commit on a folded lane keeps its dot and its lane's colour, at the edge marker.
void draw_commit_node(Frame& f, const app::SelvaneApp& app, const ListGeometry& g, size_t row, double top) {
  const auto& layout = app.history_layout;
  const uint32_t lane = row < layout.lanes.size() ? layout.lanes[row] : 0;
  const bool merge = app.snapshot.commits[row].parents.size() >= 2;
  const vanto_ui::Point centre{g.lane_x(lane), top + g.row_height / 2};
  if (g.graph_cut)
    f.scene.push_clip(f.transform, g.graph_clip.intersect({g.list.x0, top, g.list.x1, top + g.row_height}));
  f.scene.fill_circle(f.transform, centre, merge ? kMergeDotRadius : 5, lane_color(f.theme, lane));
  if (merge) f.scene.fill_circle(f.transform, centre, 2, f.theme.page);
  if (g.graph_cut) f.scene.pop_clip();
}

// The labels as pills from the text's left edge; the first one is shortened
// to fit, later ones that do not fit are left out.
void draw_ref_labels(Frame& f, const std::vector<RefLabel>& labels, const ListGeometry& g, double top,
                     double room_end) {
  double left = g.text_left;
  for (size_t k = 0; k < labels.size(); ++k) {
    const LabelStyle style = label_style(f.theme, labels[k].kind);
    std::string name = shown(labels[k].name);
    double pill_width = text_width(f, name, ui_style(12)) + 12;
    if (left + pill_width > room_end) {
      if (k != 0) break;
      name = f.text.elide_to_width_style(name, ui_style(12), room_end - left - 12);
      pill_width = text_width(f, name, ui_style(12)) + 12;
    }
    const double pill_top = top + 9;
    paint::fill_round(f.scene, f.transform, {left, pill_top, left + pill_width, pill_top + g.label_height}, style.fill,
                      g.label_height / 2);
    text(f, name, left + 6, centred_top(f, ui_style(12), pill_top, g.label_height), ui_style(12), style.text);
    left += pill_width + 6;
  }
}

// Painted before the graph: the lanes run through the selected row unbroken.
void draw_selected_row_band(Frame& f, const app::SelvaneApp& app, const ListGeometry& g) {
  if (app.selected_commit >= app.snapshot.commits.size()) return;
  const double top = g.row_top(app.selected_commit), left = g.list.x0;
  if (top + g.row_height < g.list.y0 || top > g.list.y1) return;
  paint::fill_rect(f.scene, f.transform, {left, top, g.list.x1, top + g.row_height}, lift(f.theme, 0.72));
  paint::fill_rect(f.scene, f.transform, {left, top, left + 3, top + g.row_height}, f.theme.accent);
}

void draw_list_row(Frame& f, const app::SelvaneApp& app, ViewState& view, const ListGeometry& g, size_t row,
                   double top) {
  const auto& th = f.theme;
  const double left = g.list.x0, right = g.list.x1;
  const CommitSummary& c = app.snapshot.commits[row];
  draw_commit_node(f, app, g, row, top);

  const std::string short_id = c.id.substr(0, 7);
  const double id_left = right - 14 - text_width(f, short_id, mono(12));
  text(f, short_id, id_left, top + 10, mono(12), th.text_muted);

  draw_ref_labels(f, c.labels, g, top, id_left - th.space_gap);
  // The first label always shows (shortened when it must): the text goes under the pills.
  const bool drew_label = !c.labels.empty();
  const double summary_top = drew_label ? top + 9 + g.label_height + 3 : top + 10;
  const double summary_end = drew_label ? right - 14 : id_left - th.space_gap;
  const double text_left = g.text_left;
  text_fit(f, shown(row_head(c.summary)), text_left, summary_top, ui_style(13, 1), th.text,
           std::max(summary_end - text_left, 12.0));
  const double author_top = summary_top + line_height(f, ui_style(13, 1)) + 2;
  const double author_width = text_fit(f, shown(c.author_name), text_left, author_top, ui_style(12), th.text,
                                       std::max(right - 14 - text_left, 12.0));
  const double time_left = text_left + author_width + th.space_gap;
  const double author_line = line_height(f, ui_style(12));
  const double time_top = centred_top(f, ui_style(11.5), author_top, author_line);
  const double time_width = text_fit(f, "\u00b7  " + c.relative_time, time_left, time_top, ui_style(11.5),
                                     th.text_muted, std::max(right - 14 - time_left, 12.0));
  const Rect date{time_left, author_top, time_left + time_width, author_top + author_line};
  view.commit_date_hits.push_back({date.intersect(g.list), row});
  divider_h(f, left + 8, right - 8, top + g.row_height + th.space_row / 2, lift(th, 0.35));
}

// The relative date under the pointer gets the moment itself in a tip below
// it (above it when the list ends first), inside the list.
void draw_date_tip(Frame& f, const app::SelvaneApp& app, ViewState& view, const Rect& list) {
  view.date_tip_rect = {};
  const auto row = commit_date_at(app, view, app.pointer_x, app.pointer_y);
  if (!row) return;
  const Rect* date = nullptr;
  for (const auto& hit : view.commit_date_hits)
    if (hit.row == *row) date = &hit.rect;
  if (date == nullptr) return;
  const auto& th = f.theme;
  const CommitSummary& c = app.snapshot.commits[*row];
  const std::string when = git_date(c.time, c.time_offset);
  const double width = text_width(f, when, ui_style(12)) + 20, height = line_height(f, ui_style(12)) + 12;
  const double left = std::max(list.x0 + 4, std::min(date->x0, list.x1 - 4 - width));
  const double top = date->y1 + 4 + height <= list.y1 ? date->y1 + 4 : date->y0 - 4 - height;
  const Rect tip{left, top, left + width, top + height};
  surface::card(f.scene, f.transform, tip, th.surface, 6, th);
  text(f, when, left + 10, centred_top(f, ui_style(12), top, height), ui_style(12), th.text);
  view.date_tip_rect = tip.intersect(list);
}

void draw_list(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& list) {
  const ListGeometry g = list_geometry(f, app, list);
  const size_t count = app.snapshot.commits.size();
  view.history_row_height = g.row_height;
  paint::fill_rect(f.scene, f.transform, list, f.theme.page);
  f.scene.push_clip(f.transform, list);
  view.history_rows.clear();
  view.commit_date_hits.clear();
  for (size_t row = 0; row < count; ++row)
    view.history_rows.push_back({list.x0, g.row_top(row), list.x1, g.row_top(row) + g.row_height});
  draw_selected_row_band(f, app, g);
  draw_graph_edges(f, app, g);
  for (size_t row = 0; row < count; ++row) {
    const double top = g.row_top(row);
    if (top + g.row_height < list.y0 || top > list.y1) continue;
    draw_list_row(f, app, view, g, row, top);
  }
  draw_date_tip(f, app, view, list);
  view.history_empty_rect = {};
  if (count == 0) {
    // A blank list would look like a read that failed.
    const std::string why = empty_history_text(app);
    const double width = std::min(text_width(f, why, ui_style(13)), list.width() - 40);
    const double height = line_height(f, ui_style(13));
    const double left = list.x0 + (list.width() - width) / 2, top = list.y0 + 48;
    text_fit(f, why, left, top, ui_style(13), f.theme.text_muted, width);
    view.history_empty_rect = Rect{left, top, left + width, top + height}.intersect(list);
  }
  f.scene.pop_clip();
}

// The details column: its area, the text's left edge and measure, and the
// top of what comes next.
struct DetailsCursor {
  Rect area;
  double left = 0;
  double measure = 0;
  double y = 0;
};

// Summary, then the author's avatar, name and address.
void draw_commit_heading(Frame& f, const CommitSummary& c, const std::string& summary, DetailsCursor& at) {
  const auto& th = f.theme;
  const double summary_height = f.text.measure_styled(summary, ui_style(16, 2), at.measure).h;
  f.text.draw_text_styled(f.scene, f.transform, summary, {at.left, at.y}, ui_style(16, 2), th.text, at.measure);
  const double author_top = at.y + summary_height + 14;
  vanto_ui::Avatar::draw_at(f, {at.left, author_top}, 32,
                            vanto_ui::Colors::categorical(th, avatar_color_index(c.author_email)),
                            vanto_ui::Avatar::initials_for_name(c.author_name));
  text(f, shown(c.author_name), at.left + 42, author_top, ui_style(13, 1), th.text);
  text(f, shown(c.author_email), at.left + 42, author_top + 17, ui_style(12), th.text_muted);
  at.y = author_top + 44;
}

Color signature_color(const vanto_ui::Theme& th, SignatureTone tone) {
  switch (tone) {
    case SignatureTone::Good: return th.positive;
    case SignatureTone::Doubtful: return th.warning;
    case SignatureTone::Bad: return th.danger;
    case SignatureTone::Quiet: break;
  }
  return th.text_muted;
}

// Key and value rows (id, dates, signature, parents, references), then a
// divider. `signature` is absent where nothing can be checked (the sample).
void draw_commit_facts(Frame& f, const CommitSummary& c, const std::optional<SignatureLine>& signature,
                       DetailsCursor& at) {
  const auto& th = f.theme;
  auto row = [&](const char* key, const std::string& value, bool monospace, Color color) {
    text(f, key, at.left, at.y, ui_style(12), th.text_muted);
    text_fit(f, value, at.left + 70, at.y, monospace ? mono(12) : ui_style(12), color, at.measure - 70);
    at.y += 22;
  };
  row("commit", c.id.substr(0, 12), true, th.text);
  // As `git log` dates them: the author's date, and the committer's when
  // the commit was made again later (a rebase, an amend, a cherry-pick).
  row("date", git_date(c.author_time, c.author_offset), false, th.text);
  if (c.time != c.author_time || c.time_offset != c.author_offset)
    row("committed", git_date(c.time, c.time_offset), false, th.text);
  if (signature) row("signature", shown(signature->text), false, signature_color(th, signature->tone));
  if (!c.parents.empty()) {
    std::string parents;
    for (const auto& id : c.parents) parents += (parents.empty() ? "" : ", ") + id.substr(0, 7);
    row("parents", parents, true, th.text);
  }
  if (!c.labels.empty()) {
    std::string names;
    for (const auto& label : c.labels) names += (names.empty() ? "" : ", ") + label.name;
    row("refs", shown(names), false, th.text);
  }
  at.y += 8;
  divider_h(f, at.left, at.area.x1 - 20, at.y, surface::edge_on(th, th.surface));
  at.y += 14;
}

// A message too long to lay out shows its head, and says so first (the cut
// is thousands of pixels down), with the whole text to copy.
void draw_cut_message_note(Frame& f, ViewState& view, const TextHead& cut, DetailsCursor& at) {
  text(f, cut_note(cut), at.left, at.y, ui_style(12), f.theme.text_muted);
  at.y += line_height(f, ui_style(12)) + 8;
  const double button_width = text_width(f, kCopyMessage, ui_style(11.5, 1)) + 20;
  const double button_height = std::max(line_height(f, ui_style(11.5, 1)) + 12, 28.0);
  const Rect button{at.left, at.y, at.left + button_width, at.y + button_height};
  view.copy_message_rect = button.intersect(at.area);
  vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 6, kCopyMessage, button, false, false, 11.5,
                          vanto_ui::ButtonSize::Compact, vanto_ui::ButtonTone::Neutral);
  at.y += button_height + 14;
}

// `row` is the row's highlight and hit area, a little wider than its text.
void draw_changed_file_row(Frame& f, const FileChange& file, bool open, const Rect& row, double right,
                           const DetailsCursor& at) {
  const auto& th = f.theme;
  const double left = at.left, y = at.y;
  if (open) {
    paint::fill_rect(f.scene, f.transform, row, lift(th, 0.72));
    paint::fill_rect(f.scene, f.transform, {row.x0, row.y0, row.x0 + 3, row.y1}, th.accent);
  }
  text(f, kind_letter(file.kind), left, y, mono(12), kind_color(th, file.kind));
  const std::string counts = "+" + std::to_string(file.added) + " -" + std::to_string(file.removed);
  const double counts_width = text_width(f, counts, mono(11.5));
  const std::string path = file.old_path ? *file.old_path + " \u2192 " + file.path : file.path;
  text_fit(f, shown(path), left + 18, y, ui_style(12), th.text,
           std::max(right - counts_width - 12 - (left + 18), 12.0));
  text(f, counts, right - counts_width, y + 1, mono(11.5), th.text_muted);
}

// The files as read for this commit; until then (or in a snapshot that
// carries them) the record's own.
void draw_changed_files(Frame& f, const app::SelvaneApp& app, ViewState& view, const CommitSummary& c,
                        DetailsCursor& at) {
  const auto& th = f.theme;
  const app::CommitView& cv = app.commit_view;
  const bool read = cv.id == c.id;
  const std::vector<FileChange>& files = read ? cv.files : c.files;
  if (read && cv.error) {
    text_fit(f, "The changed files could not be read: " + shown(*cv.error), at.left, at.y, ui_style(12), th.danger,
             at.measure);
    return;
  }
  if (files.empty()) return;
  text(f, "Changed files", at.left, at.y, ui_style(12, 2), th.text_muted);
  const double rows_right = std::min(at.area.x1 - 20, at.left + at.measure);
  for (size_t i = 0; i < files.size(); ++i) {
    at.y += 24;
    if (at.y + 20 < at.area.y0) continue;
    if (at.y - 4 > at.area.y1) break;  // a commit of a thousand files draws the rows on screen
    const Rect row{at.left - 8, at.y - 4, rows_right + 8, at.y + 20};
    draw_changed_file_row(f, files[i], read && cv.open_file == i, row, rows_right, at);
    if (read) view.commit_file_hits.push_back({row.intersect(at.area), i, files[i].path});
  }
  if (read && cv.more > 0) {
    at.y += 24;
    text(f, "and " + std::to_string(cv.more) + " more changed files", at.left + 18, at.y, ui_style(12), th.text_muted);
  }
}

void draw_details(Frame& f, const app::SelvaneApp& app, ViewState& view, const Rect& area) {
  const auto& th = f.theme;
  view.copy_message_rect = {};
  paint::fill_rect(f.scene, f.transform, area, th.surface);
  paint::fill_rect(f.scene, f.transform, {area.x0, area.y0, area.x0 + 1, area.y1}, surface::edge_on(th, th.surface));
  if (app.selected_commit >= app.snapshot.commits.size()) return;
  const CommitSummary& c = app.snapshot.commits[app.selected_commit];
  f.scene.push_clip(f.transform, area);
  // Long lines are hard to read: on a wide window the text keeps a measure.
  DetailsCursor at{area, area.x0 + 20, std::min(area.width() - 40, kMaxTextMeasure), area.y0 + 20 - app.details_scroll};
  // A heading of more than a kilobyte is no heading: the rest is cut too.
  const TextHead summary_head = text_head(c.summary, 1024);
  draw_commit_heading(f, c, shown(summary_head.head), at);
  std::optional<SignatureLine> signature;
  if (app.repo_root) signature = signature_line(app.signatures.known(c.id));
  draw_commit_facts(f, c, signature, at);
  const TextHead body_head = text_head(c.body);
  if (summary_head.cut || body_head.cut) draw_cut_message_note(f, view, body_head.cut ? body_head : summary_head, at);
  if (!c.body.empty()) {
    const std::string body = shown_lines(body_head.head);
    f.text.draw_text_styled(f.scene, f.transform, body, {at.left, at.y}, ui_style(13), th.text_body, at.measure);
    at.y += f.text.measure_styled(body, ui_style(13), at.measure).h + 18;
  }
  draw_changed_files(f, app, view, c, at);
  f.scene.pop_clip();
}

}  // namespace

void draw_history_screen(Frame& f, app::SelvaneApp& app, ViewState& view, const Rect& content, bool overlay,
                         double reveal, double slide) {
  const double W = content.width();
  view.history_rows.clear();
  view.history_list_rect = {};
  view.commit_date_hits.clear();
  view.date_tip_rect = {};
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

std::optional<size_t> commit_date_at(const app::SelvaneApp& app, const ViewState& view, double x, double y) {
  if (app.screen != app::Screen::History || !view.history_list_rect.contains(x, y)) return std::nullopt;
  for (const auto& hit : view.commit_date_hits)
    if (hit.rect.contains(x, y) && hit.row < app.snapshot.commits.size()) return hit.row;
  return std::nullopt;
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
  if (!view.history_empty_rect.is_empty()) {
    vanto_ui::a11y::AccessNode node;
    node.role = vanto_ui::a11y::Role::StaticText;
    node.id = "git.history.empty";
    node.name = empty_history_text(app);
    node.rect = view.history_empty_rect;
    out.push_back(std::move(node));
  }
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
  // The dates as drawn, named by the moment the tip shows on hover.
  for (const auto& hit : view.commit_date_hits) {
    if (hit.rect.is_empty() || hit.row >= app.snapshot.commits.size()) continue;
    const CommitSummary& c = app.snapshot.commits[hit.row];
    vanto_ui::a11y::AccessNode node;
    node.role = vanto_ui::a11y::Role::StaticText;
    node.id = "git.commit-date:" + c.id;
    node.name = git_date(c.time, c.time_offset);
    node.description = c.relative_time;
    node.rect = hit.rect;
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
