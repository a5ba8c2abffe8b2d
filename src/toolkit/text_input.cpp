/*
 * A bordered text field that draws a TextEdit and feeds it keys, clicks and drags. draw splits the
 * text into lines at line feeds, scrolls a single line sideways to keep the caret visible, and
 * keeps the frame's text renderer so that offset_at can later map pointer positions back to byte
 * offsets. Until the first draw there is no renderer and every click lands at the end of the text.
 * Clipboard shortcuts are handled here before the remaining keys go to TextEdit::apply_key.
 */
#include "toolkit/text_input.h"

#include <algorithm>
#include <vector>

#include "toolkit/clipboard.h"

namespace vanto_ui {
namespace {

constexpr double kPadX = 10;
constexpr double kPadY = 8;

struct Line {
  size_t start;
  size_t end;
};

// There is always at least one line: "" gives {0,0}, "a\nb" gives {0,1} and {2,3}, and a trailing
// line feed adds an empty last line.
std::vector<Line> split_lines(const std::string& text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (true) {
    const size_t lf = text.find('\n', pos);
    if (lf == std::string::npos) {
      lines.push_back({pos, text.size()});
      return lines;
    }
    lines.push_back({pos, lf});
    pos = lf + 1;
  }
}

}  // namespace

void TextInput::set_focused(bool focused) {
  focused_ = focused;
  // Ends a drag so that a pointer move after losing focus no longer extends the selection.
  if (!focused) dragging_ = false;
}

void TextInput::draw(Frame& f) {
  renderer_ = &f.text;
  if (rect_.is_empty()) return;
  const Theme& th = f.theme;
  const Color fill = th.page;
  // The outer rounded fill shows through as the border: 1.5 wide in the accent when focused, 1
  // wide otherwise.
  paint::fill_round(f.scene, f.transform, rect_, focused_ ? th.accent : surface::edge_on(th, th.surface), 8);
  paint::fill_round(f.scene, f.transform, rect_.inset(focused_ ? 1.5 : 1), fill, 7);

  const TextStyle st = style();
  const double lh = f.text.line_height(st);
  const Rect inner{rect_.x0 + kPadX, rect_.y0 + kPadY, rect_.x1 - kPadX, rect_.y1 - kPadY};
  const double top = multi_line() ? inner.y0 : rect_.y0 + (rect_.height() - lh) / 2;
  f.scene.push_clip(f.transform, {inner.x0, rect_.y0 + 1, inner.x1, rect_.y1 - 1});

  const std::string& text = edit_.text();
  if (text.empty() && !placeholder_.empty()) {
    f.text.draw_text_styled(f.scene, f.transform, placeholder_, {inner.x0, top}, st, th.text_subtle);
  }
  // Keep the caret in view on a single line.
  if (!multi_line()) {
    const double caret_x = f.text.x_of_offset(text, st, edit_.caret());
    const double room = std::max(inner.width() - 2, 1.0);
    // Worked example: an inner width of 202 leaves room 200; with the caret at 250 and scroll_x_
    // 0, scroll_x_ becomes 50, putting the caret at the right edge, and the clamp below stops
    // scrolling past the text's end.
    if (caret_x - scroll_x_ > room) scroll_x_ = caret_x - room;
    if (caret_x < scroll_x_) scroll_x_ = caret_x;
    const double full = f.text.measure_styled(text, st).w;
    scroll_x_ = std::clamp(scroll_x_, 0.0, std::max(full - room, 0.0));
  } else {
    scroll_x_ = 0;
  }

  const auto lines = split_lines(text);
  const Color selection = th.accent.with_alpha(0.28);
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const std::string_view content(text.data() + line.start, line.end - line.start);
    const double y = top + static_cast<double>(i) * lh;
    const double x = inner.x0 - scroll_x_;
    if (edit_.has_selection()) {
      const size_t a = std::clamp(edit_.selection_start(), line.start, line.end);
      const size_t b = std::clamp(edit_.selection_end(), line.start, line.end);
      // A line is also highlighted when the selection runs on past its end, even if the line is
      // empty or selected only at its end; the 4 extra pixels below mark its line feed as
      // selected.
      if (a < b || (edit_.selection_end() > line.end && edit_.selection_start() <= line.end)) {
        const double xa = f.text.x_of_offset(content, st, a - line.start);
        const double xb = f.text.x_of_offset(content, st, b - line.start) + (edit_.selection_end() > line.end ? 4 : 0);
        paint::fill_rect(f.scene, f.transform, {x + xa, y, x + xb, y + lh}, selection);
      }
    }
    f.text.draw_text_styled(f.scene, f.transform, content, {x, y}, st, th.text);
    // A caret at a line feed's offset matches only the line that feed ends, since the next line
    // starts one byte later.
    if (focused_ && edit_.caret() >= line.start && edit_.caret() <= line.end) {
      const double cx = x + f.text.x_of_offset(content, st, edit_.caret() - line.start);
      paint::fill_rect(f.scene, f.transform, {cx, y + 1, cx + 1.5, y + lh - 1}, th.accent);
    }
  }
  f.scene.pop_clip();
}

size_t TextInput::offset_at(double x, double y) const {
  const std::string& text = edit_.text();
  if (renderer_ == nullptr) return text.size();
  const TextStyle st = style();
  const auto lines = split_lines(text);
  size_t index = 0;
  if (multi_line()) {
    const double lh = renderer_->line_height(st);
    const double rel = (y - rect_.y0 - kPadY) / lh;
    // The row is the pointer's distance below the top padding in line heights, floored and clamped
    // to the first and last line.
    index = static_cast<size_t>(std::clamp(rel, 0.0, static_cast<double>(lines.size() - 1)));
  }
  const Line& line = lines[index];
  const std::string_view content(text.data() + line.start, line.end - line.start);
  return line.start + renderer_->offset_at_x(content, st, x - rect_.x0 - kPadX + scroll_x_);
}

bool TextInput::handle_key(const KeyEvent& key) {
  if (!focused_ || !key.pressed) return false;
  if (key.key == Key::Character && key.mods.ctrl && !key.mods.alt) {
    const std::string& t = key.text;
    // Copy and cut are consumed even with nothing selected; cut removes the selection by inserting
    // an empty string over it.
    if (t == "c" || t == "C" || t == "x" || t == "X") {
      if (edit_.has_selection()) clipboard::set_text(edit_.selected_text());
      if ((t == "x" || t == "X") && edit_.has_selection()) edit_.insert("");
      return true;
    }
    if (t == "v" || t == "V") {
      std::string pasted = clipboard::text();
      // A single line cannot hold line feeds: paste them as spaces.
      if (!multi_line()) std::replace(pasted.begin(), pasted.end(), '\n', ' ');
      edit_.insert(pasted);
      return true;
    }
  }
  return edit_.apply_key(key, multi_line());
}

bool TextInput::handle_pointer(const PointerEvent& p) {
  switch (p.kind) {
    case PointerKind::Press:
      // Only button 1 inside the box acts: a double click selects a word and starts no drag, and a
      // single click with Shift extends the selection.
      if (!rect_.contains(p.x, p.y) || p.button != 1) return false;
      if (p.clicks >= 2) {
        edit_.select_word_at(offset_at(p.x, p.y));
        dragging_ = false;
      } else {
        edit_.place(offset_at(p.x, p.y), p.mods.shift ? Extend::Select : Extend::Move);
        dragging_ = true;
      }
      return true;
    case PointerKind::Move:
      if (!dragging_) return false;
      edit_.place(offset_at(p.x, p.y), Extend::Select);
      return true;
    case PointerKind::Release: {
      // A release counts as handled only when it ends a drag this input started.
      const bool was = dragging_;
      dragging_ = false;
      return was;
    }
  }
  return false;
}

bool TextInput::handle_event(const Event& event) {
  if (const auto* key = std::get_if<KeyEvent>(&event)) return handle_key(*key);
  if (const auto* pointer = std::get_if<PointerEvent>(&event)) return handle_pointer(*pointer);
  return false;
}

bool TextInput::perform_action(const a11y::Action& action) {
  switch (action.kind) {
    case a11y::ActionKind::Focus:
    case a11y::ActionKind::Press:
    case a11y::ActionKind::Default: set_focused(true); return true;
    case a11y::ActionKind::SetValue: edit_.set_text(action.value); return true;
  }
  return false;
}

a11y::AccessNode TextInput::accessibility() const {
  a11y::AccessNode node;
  node.id = id_;
  node.role = a11y::Role::TextInput;
  node.name = label_;
  node.description = edit_.text();
  node.selected = focused_;
  node.rect = rect_;
  return node;
}

}  // namespace vanto_ui
