/*
 * Holds a UTF-8 string with a caret and an anchor, and edits them as keys arrive. apply_key turns
 * a key into one editing call. Each call finds its target through prev_char and next_char, the
 * word scanners or the line finders, then either moves the caret with move_to or cuts the
 * anchor-to-caret range with erase_selection. The positions these helpers return step over
 * continuation bytes or sit beside a line feed, so with UTF-8 input the caret and anchor stay on
 * character boundaries.
 */
#include "toolkit/text_edit.h"

#include <algorithm>

namespace vanto_ui {
namespace {

// A byte of the form 10xxxxxx continues a multi-byte UTF-8 character and is never a boundary.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Word characters: letters, digits, underscore and every non-ASCII character.
bool is_word(char c) {
  // Every byte of a multi-byte character is at least 0x80, so such a character never splits a
  // word.
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
}

}  // namespace

void TextEdit::set_text(std::string text) {
  text_ = std::move(text);
  caret_ = anchor_ = text_.size();
}

// Steps back one byte, then over continuation bytes: with an ASCII byte at 0 and a two-byte
// character at 1 and 2, prev_char(3) gives 1.
size_t TextEdit::prev_char(size_t pos) const {
  if (pos == 0) return 0;
  --pos;
  while (pos > 0 && is_continuation(text_[pos])) --pos;
  return pos;
}

size_t TextEdit::next_char(size_t pos) const {
  if (pos >= text_.size()) return text_.size();
  ++pos;
  while (pos < text_.size() && is_continuation(text_[pos])) ++pos;
  return pos;
}

// Skips the non-word characters before pos, then the word before them, so from the end of "foo bar
// " it lands on 4, the start of "bar".
size_t TextEdit::prev_word(size_t pos) const {
  while (pos > 0 && !is_word(text_[prev_char(pos)])) pos = prev_char(pos);
  while (pos > 0 && is_word(text_[prev_char(pos)])) pos = prev_char(pos);
  return pos;
}

size_t TextEdit::next_word(size_t pos) const {
  while (pos < text_.size() && !is_word(text_[pos])) pos = next_char(pos);
  while (pos < text_.size() && is_word(text_[pos])) pos = next_char(pos);
  return pos;
}

size_t TextEdit::line_start(size_t pos) const {
  // Searching from pos - 1 keeps a caret that sits just after a line feed on its own line rather
  // than the line that feed ends; at 0 there is nothing before it to search.
  const size_t lf = pos == 0 ? std::string::npos : text_.rfind('\n', pos - 1);
  return lf == std::string::npos ? 0 : lf + 1;
}

size_t TextEdit::line_end(size_t pos) const {
  const size_t lf = text_.find('\n', pos);
  return lf == std::string::npos ? text_.size() : lf;
}

void TextEdit::move_to(size_t pos, Extend e) {
  caret_ = pos;
  if (e == Extend::Move) anchor_ = pos;
}

void TextEdit::erase_selection() {
  const size_t a = selection_start(), b = selection_end();
  text_.erase(a, b - a);
  caret_ = anchor_ = a;
}

void TextEdit::insert(std::string_view s) {
  erase_selection();
  text_.insert(caret_, s);
  caret_ = anchor_ = caret_ + s.size();
}

void TextEdit::backspace(bool word) {
  if (has_selection()) return erase_selection();
  // Deletion is phrased as a selection: the anchor goes to the previous boundary and
  // erase_selection cuts the range; at offset 0 both are 0 and nothing is removed.
  anchor_ = word ? prev_word(caret_) : prev_char(caret_);
  erase_selection();
}

void TextEdit::delete_forward(bool word) {
  if (has_selection()) return erase_selection();
  anchor_ = word ? next_word(caret_) : next_char(caret_);
  erase_selection();
}

void TextEdit::left(Extend e, bool word) {
  // Without shift a selection collapses to its start instead of moving.
  if (e == Extend::Move && has_selection() && !word) return move_to(selection_start(), e);
  move_to(word ? prev_word(caret_) : prev_char(caret_), e);
}

void TextEdit::right(Extend e, bool word) {
  if (e == Extend::Move && has_selection() && !word) return move_to(selection_end(), e);
  move_to(word ? next_word(caret_) : next_char(caret_), e);
}

void TextEdit::home(Extend e) { move_to(line_start(caret_), e); }
void TextEdit::end(Extend e) { move_to(line_end(caret_), e); }

bool TextEdit::up(Extend e) {
  const size_t start = line_start(caret_);
  if (start == 0) return false;
  size_t column = 0;
  // The column is counted in characters, not bytes, so a caret after two two-byte characters is at
  // column 2 and lands after two characters of the line above.
  for (size_t p = start; p < caret_; p = next_char(p)) ++column;
  size_t target = line_start(start - 1);
  const size_t target_end = start - 1;
  while (column-- > 0 && target < target_end) target = next_char(target);
  move_to(target, e);
  return true;
}

bool TextEdit::down(Extend e) {
  const size_t end_of_line = line_end(caret_);
  if (end_of_line == text_.size()) return false;
  size_t column = 0;
  for (size_t p = line_start(caret_); p < caret_; p = next_char(p)) ++column;
  size_t target = end_of_line + 1;
  const size_t target_end = line_end(target);
  while (column-- > 0 && target < target_end) target = next_char(target);
  move_to(target, e);
  return true;
}

void TextEdit::select_all() {
  anchor_ = 0;
  caret_ = text_.size();
}

void TextEdit::select_word_at(size_t offset) {
  place(offset, Extend::Move);
  size_t a = caret_, b = caret_;
  while (a > 0 && is_word(text_[prev_char(a)])) a = prev_char(a);
  while (b < text_.size() && is_word(text_[b])) b = next_char(b);
  anchor_ = a;
  caret_ = b;
}

void TextEdit::place(size_t offset, Extend e) {
  offset = std::min(offset, text_.size());
  while (offset > 0 && offset < text_.size() && is_continuation(text_[offset])) --offset;
  move_to(offset, e);
}

bool TextEdit::apply_key(const KeyEvent& key, bool multi_line) {
  if (!key.pressed) return false;
  const Extend e = key.mods.shift ? Extend::Select : Extend::Move;
  const bool word = key.mods.ctrl || key.mods.alt;
  switch (key.key) {
    case Key::Character:
      // Ctrl alone with a character is a shortcut, not typing: only Ctrl+A is handled here and
      // others return false for the widget or application; Ctrl together with Alt falls through
      // and types.
      if (key.mods.ctrl && !key.mods.alt) {
        if (key.text == "a" || key.text == "A") {
          select_all();
          return true;
        }
        return false;
      }
      if (key.text.empty()) return false;
      insert(key.text);
      return true;
    case Key::Backspace: backspace(word); return true;
    case Key::Delete: delete_forward(word); return true;
    case Key::Left: left(e, word); return true;
    case Key::Right: right(e, word); return true;
    case Key::Home: key.mods.ctrl ? move_to(0, e) : home(e); return true;
    case Key::End: key.mods.ctrl ? move_to(text_.size(), e) : end(e); return true;
    // In a single-line input Up and Down are not consumed, so they reach the caller.
    case Key::Up: return multi_line && up(e);
    case Key::Down: return multi_line && down(e);
    case Key::Enter:
      // Enter and Shift+Enter are a new line in a multi-line input; with
      // Ctrl, Alt or Meta, and on one line, Enter is the application's (it
      // commits, opens, creates).
      if (multi_line && !key.mods.ctrl && !key.mods.alt && !key.mods.meta) {
        insert("\n");
        return true;
      }
      return false;
    default: return false;
  }
}

}  // namespace vanto_ui
