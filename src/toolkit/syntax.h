#pragma once
// Syntax highlighting of single lines. Spans carry byte bounds into the UTF-8
// line and a class number the views colour:
//   0 keywords and control flow      6 comments
//   1 functions                      7 plain code
//   2 built-ins, imports, extensions 8 operators
//   3 numbers and constants          9 errors and alerts
//   4 strings and characters        10 preprocessor and attributes
//   5 escapes and special strings   11 data types
// and 255, after which the rest of the line is not drawn.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/theme.h"

namespace vanto_ui::widget::code_editor::syntax {

struct Span {
  size_t start = 0;  // byte offsets into the line
  size_t end = 0;
  uint8_t class_id = 7;
  bool operator==(const Span&) const = default;
};

class SyntaxState;

// Bytes of a line that are highlighted; the rest of a longer line is plain
// code. Dense minified JavaScript costs the library about 2 ms a KiB, and a
// 100 KB line's tens of thousands of spans each cost a draw: a line of a
// minified file took seconds. Editors stop at a few thousand columns for the
// same reason (vim's synmaxcol is 3000). No window shows more than some 500
// columns of a line, so 2 KiB colours everything on screen and costs a few
// milliseconds a line once (the spans are then cached).
inline constexpr size_t kHighlightedBytesPerLine = 2048;

// The theme colour a class is drawn in.
Color class_color(const Theme& theme, uint8_t class_id);

class SyntaxHighlighter {
 public:
  // A token is a file extension ("rs", "tar.gz") or a whole file name
  // ("Makefile"); an unknown token gives the plain highlighter. The language
  // definitions load once, on first use.
  static SyntaxHighlighter for_token_or_plain(const std::string& token);
  bool is_plain() const { return definition_ == nullptr; }
  std::string language() const;
  SyntaxState start() const;

 private:
  std::shared_ptr<const void> definition_;  // KSyntaxHighlighting::Definition, kept opaque
  friend class SyntaxState;

  // The theme colour a class is drawn in.
  Color class_color(const Theme& theme, uint8_t class_id);
};

class SyntaxState {
 public:
  ~SyntaxState();
  SyntaxState(SyntaxState&&) noexcept;
  SyntaxState& operator=(SyntaxState&&) noexcept;
  // Spans covering the whole line in order; continues the state of the
  // previous line of this state. Past kHighlightedBytesPerLine (backed off to
  // a character boundary) the line is one plain span, and the next line
  // continues from the state at that point.
  std::vector<Span> highlight_line(std::string_view line);

 private:
  friend class SyntaxHighlighter;
  SyntaxState();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vanto_ui::widget::code_editor::syntax
