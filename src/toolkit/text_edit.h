#pragma once
// The editing model behind a text input: UTF-8 text, a caret and a selection
// anchor as byte offsets that always sit on character boundaries.

#include <cstddef>
#include <string>
#include <string_view>

#include "toolkit/events.h"

namespace vanto_ui {

enum class Extend { Move, Select };

class TextEdit {
 public:
  const std::string& text() const { return text_; }
  size_t caret() const { return caret_; }
  size_t anchor() const { return anchor_; }
  bool has_selection() const { return caret_ != anchor_; }
  size_t selection_start() const { return std::min(caret_, anchor_); }
  size_t selection_end() const { return std::max(caret_, anchor_); }
  std::string selected_text() const { return text_.substr(selection_start(), selection_end() - selection_start()); }

  // Replaces the whole text; the caret goes to the end.
  void set_text(std::string text);
  // Inserts at the caret, replacing the selection.
  void insert(std::string_view s);
  void backspace(bool word);
  void delete_forward(bool word);
  void left(Extend e, bool word);
  void right(Extend e, bool word);
  void home(Extend e);  // start of the line
  void end(Extend e);   // end of the line
  // Same column, previous or next line (multi-line text); false at the edge.
  bool up(Extend e);
  bool down(Extend e);
  void select_all();
  void select_word_at(size_t offset);
  // Puts the caret at `offset` (snapped to a character boundary).
  void place(size_t offset, Extend e);

  // Applies an editing key; returns false for keys it does not edit with.
  // Clipboard keys are the input widget's business.
  bool apply_key(const KeyEvent& key, bool multi_line);

 private:
  size_t prev_char(size_t pos) const;
  size_t next_char(size_t pos) const;
  size_t prev_word(size_t pos) const;
  size_t next_word(size_t pos) const;
  size_t line_start(size_t pos) const;
  size_t line_end(size_t pos) const;
  void move_to(size_t pos, Extend e);
  void erase_selection();

  std::string text_;
  size_t caret_ = 0;
  size_t anchor_ = 0;
};

}  // namespace vanto_ui
