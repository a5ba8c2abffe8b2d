/*
 * Shows git's output as a sheet over the window, with its scrolling, keys, clicks and
 * accessibility. draw_output_sheet indexes the line starts once per output, keyed by its serial,
 * and each frame stores in view.output the rectangles, line height, scroll and visible line range
 * that the other functions read, so they act on the last frame drawn. Only the rows in view are
 * turned into text each frame, each through line_text.
 */
#include "ui/output_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolkit/button.h"
#include "toolkit/clipboard.h"
#include "ui/draw_util.h"
#include "ui/long_text.h"

namespace selvane::ui {
namespace {

namespace paint = vanto_ui::paint;
namespace surface = vanto_ui::surface;

constexpr double kTextSize = 12;

// Where each line of `text` starts; a final line feed ends the last line
// rather than starting an empty one.
std::vector<size_t> line_starts(const std::string& text) {
  std::vector<size_t> starts;
  // Empty text has no lines; "a\nb\n" starts at {0, 2} and "a\n\nb" at {0, 2, 3}.
  if (text.empty()) return starts;
  starts.push_back(0);
  const char* const data = text.data();
  const char* at = data;
  const char* const end = data + text.size();
  while (const void* found = std::memchr(at, '\n', static_cast<size_t>(end - at))) {
    at = static_cast<const char*>(found) + 1;
    if (at == end) break;
    starts.push_back(static_cast<size_t>(at - data));
  }
  return starts;
}

// Line `n` as a row shows it: at most the head row_head allows, its
// carriage return gone and tabs as spaces to the next stop of eight.
std::string line_text(const std::string& text, const std::vector<size_t>& starts, size_t n) {
  const size_t begin = starts[n];
  // A line ends one byte before the next start, leaving out its line feed; the last runs to the
  // text's end, where row_head cuts a final line feed.
  const size_t end = n + 1 < starts.size() ? starts[n + 1] - 1 : text.size();
  std::string_view line = row_head(std::string_view(text).substr(begin, end - begin));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string out;
  out.reserve(line.size());
  size_t column = 0;
  for (char c : line) {
    if (c == '\t') {
      // From column 5 a tab reaches 8 with 3 spaces; from column 8 it reaches 16.
      const size_t to = (column / 8 + 1) * 8;
      out.append(to - column, ' ');
      column = to;
      continue;
    }
    out += c;
    // Columns count characters: a UTF-8 continuation byte starts none.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
  }
  return shown(out);
}

double max_scroll(const ViewState::OutputSheet& sheet) {
  const double content = static_cast<double>(sheet.line_starts.size()) * sheet.line_height;
  // 100 lines at 18 px in a 400 px body give 1400; 10 lines give 0.
  return std::max(content - sheet.body_rect.height(), 0.0);
}

void draw_button(Frame& f, const char* label, const Rect& r) {
  vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 6, label, r, false, false, 12, vanto_ui::ButtonSize::Compact,
                          vanto_ui::ButtonTone::Neutral);
}

}  // namespace

void draw_output_sheet(Frame& f, const Rect& w, ViewState& view, const app::CommandOutput& output) {
  const auto& th = f.theme;
  auto& sheet = view.output;
  // A new serial resets the scroll, the Copied label and the rest, and indexes the lines once for
  // later frames.
  if (sheet.serial != output.serial) {
    sheet = {};
    sheet.serial = output.serial;
    sheet.line_starts = line_starts(output.text);
  }
  paint::fill_rect(f.scene, f.transform, w, Color::black().with_alpha(0.5));
  const double width = std::min(w.width() - 32, 920.0), height = std::max(w.height() - 64, 160.0);
  // At most 920 px wide with 16 px side margins, at least 160 px high, and its top at least 16 px
  // down.
  const double x0 = w.x0 + (w.width() - width) / 2, y0 = w.y0 + std::max((w.height() - height) / 2, 16.0);
  sheet.rect = {x0, y0, x0 + width, y0 + height};
  surface::card(f.scene, f.transform, sheet.rect, th.page, 12, th);

  // The title row: what ran, how much it said, then Close and Copy.
  const auto bs = ui_style(12, 1);
  const double bh = std::max(line_height(f, bs) + 10, 28.0), top = y0 + 16;
  const double close_w = text_width(f, "Close", bs) + 24;
  const char* copy_label = sheet.copied ? "Copied" : "Copy";
  // Sized for the longer label so the button keeps its width when Copy turns to Copied.
  const double copy_w = std::max(text_width(f, "Copied", bs), text_width(f, "Copy", bs)) + 24;
  sheet.close_rect = {x0 + width - 20 - close_w, top, x0 + width - 20, top + bh};
  sheet.copy_rect = {sheet.close_rect.x0 - 8 - copy_w, top, sheet.close_rect.x0 - 8, top + bh};
  draw_button(f, copy_label, sheet.copy_rect);
  draw_button(f, "Close", sheet.close_rect);
  const auto title_style = ui_style(16, 2);
  const double title_w = text_fit(f, shown(output.title), x0 + 24, centred_top(f, title_style, top, bh), title_style,
                                  th.text, sheet.copy_rect.x0 - 16 - (x0 + 24));
  const size_t lines = sheet.line_starts.size();
  const std::string count = std::to_string(lines) + (lines == 1 ? " line" : " lines");
  const double count_x = x0 + 24 + title_w + 12;
  // The count is drawn only when the room left after the title reaches the theme's minimum text
  // width.
  if (sheet.copy_rect.x0 - 16 - count_x >= th.min_text_width)
    text_fit(f, count, count_x, centred_top(f, ui_style(12), top, bh), ui_style(12), th.text_muted,
             sheet.copy_rect.x0 - 16 - count_x);

  // The text, in a well below the title row.
  const Rect well{x0 + 16, top + bh + 12, x0 + width - 16, y0 + height - 16};
  paint::fill_round(f.scene, f.transform, well, th.well, 8);
  const auto style = mono(kTextSize);
  // Rounded up plus 3 px; all scroll and row positions use this height.
  sheet.line_height = std::ceil(line_height(f, style)) + 3;
  sheet.body_rect = {well.x0 + 12, well.y0 + 8, well.x1 - 16, well.y1 - 8};
  const Rect& body = sheet.body_rect;
  // Clamped each frame since a resize or new line height can shrink the range after the last
  // scroll.
  sheet.scroll = std::clamp(sheet.scroll, 0.0, max_scroll(sheet));
  // Scroll 90, rows of 18 and a 400 px body give rows 5 to 27 (end 28), both capped at the line
  // count.
  sheet.first_shown = std::min(static_cast<size_t>(sheet.scroll / sheet.line_height), lines);
  sheet.end_shown = std::min(static_cast<size_t>(std::ceil((sheet.scroll + body.height()) / sheet.line_height)), lines);
  f.scene.push_clip(f.transform, body);
  for (size_t n = sheet.first_shown; n < sheet.end_shown; ++n) {
    const double y = body.y0 + static_cast<double>(n) * sheet.line_height - sheet.scroll;
    text_fit(f, line_text(output.text, sheet.line_starts, n), body.x0, y + 1.5, style, th.text, body.width());
  }
  f.scene.pop_clip();

  // Where the view is in the text, when it does not fit.
  const double content = static_cast<double>(lines) * sheet.line_height;
  // Only when the lines overflow, which also keeps max_scroll above zero for the division.
  if (content > body.height()) {
    const double track = body.height();
    // The thumb's length is the visible share of the track, at least 24 px; it travels the track
    // as the scroll goes from 0 to its maximum.
    const double thumb = std::max(track * body.height() / content, 24.0);
    const double at = body.y0 + (track - thumb) * (sheet.scroll / max_scroll(sheet));
    paint::fill_round(f.scene, f.transform, {well.x1 - 10, at, well.x1 - 5, at + thumb}, th.text_muted.with_alpha(0.45),
                      2.5);
  }
}

void scroll_output_sheet(ViewState& view, double pixels) {
  auto& sheet = view.output;
  sheet.scroll = std::clamp(sheet.scroll + pixels, 0.0, max_scroll(sheet));
}

bool output_sheet_scroll_key(ViewState& view, vanto_ui::Key key) {
  using vanto_ui::Key;
  auto& sheet = view.output;
  // The body less one line, so a line stays in view across a page, but never under one line.
  const double page = std::max(sheet.body_rect.height() - sheet.line_height, sheet.line_height);
  switch (key) {
    case Key::Up: scroll_output_sheet(view, -sheet.line_height); return true;
    case Key::Down: scroll_output_sheet(view, sheet.line_height); return true;
    case Key::PageUp: scroll_output_sheet(view, -page); return true;
    case Key::PageDown: scroll_output_sheet(view, page); return true;
    case Key::Home: sheet.scroll = 0; return true;
    case Key::End: sheet.scroll = max_scroll(sheet); return true;
    default: return false;
  }
}

void copy_output(ViewState& view, const app::CommandOutput& output) {
  vanto_ui::clipboard::set_text(output.text);
  // The label reads Copied until a new output resets the sheet.
  view.output.copied = true;
}

bool click_output_sheet(app::SelvaneApp& app, ViewState& view, double x, double y) {
  // Hit tests use the last draw's rectangles; Close drops the output, which closes the sheet.
  if (!app.command_output) return false;
  if (view.output.copy_rect.contains(x, y)) return copy_output(view, *app.command_output), true;
  if (view.output.close_rect.contains(x, y)) return app.command_output.reset(), true;
  return false;
}

void output_sheet_accessibility(const app::CommandOutput& output, const ViewState& view,
                                std::vector<vanto_ui::a11y::AccessNode>& out) {
  using vanto_ui::a11y::AccessNode;
  using vanto_ui::a11y::Role;
  const auto& sheet = view.output;
  // Until drawn, the sheet's rectangles and line range belong to an earlier output.
  if (sheet.serial != output.serial) return;  // not drawn yet
  AccessNode node;
  node.role = Role::StaticText;
  node.id = "git.output";
  node.name = shown(output.title);
  // Line feeds kept: a screen reader reads it as the lines it is.
  node.description = shown_lines(output.text);
  node.rect = sheet.rect;
  out.push_back(std::move(node));
  auto button = [&](const char* id, const char* name, const Rect& r) {
    AccessNode b;
    b.role = Role::Button;
    b.id = id;
    b.name = name;
    b.rect = r;
    out.push_back(std::move(b));
  };
  button("git.output.copy", "Copy the output", sheet.copy_rect);
  button("git.output.close", "Close the output", sheet.close_rect);
  // One node per row in the last drawn range, its rectangle clipped to the body as drawn.
  for (size_t n = sheet.first_shown; n < sheet.end_shown; ++n) {
    AccessNode line;
    line.role = Role::StaticText;
    line.id = "git.output.line:" + std::to_string(n);
    line.name = line_text(output.text, sheet.line_starts, n);
    const double y = sheet.body_rect.y0 + static_cast<double>(n) * sheet.line_height - sheet.scroll;
    line.rect = Rect{sheet.body_rect.x0, y, sheet.body_rect.x1, y + sheet.line_height}.intersect(sheet.body_rect);
    out.push_back(std::move(line));
  }
}

}  // namespace selvane::ui
