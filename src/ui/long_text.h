#pragma once
// Messages are outside text of any length (a 10 MB commit message is a few
// lines of script away). The views lay out only a bounded head of one, so a
// frame costs the same whatever a repository holds; the whole text stays in
// the snapshot for automation and for copying.

#include <cstddef>
#include <string>
#include <string_view>

namespace selvane::ui {

// 64 KiB or 500 lines, whichever comes first. The longest messages people
// write (release notes, long merge summaries) stay well inside both; 500
// lines are some 9,000 pixels of scrolling, and 64 KiB lays out in a few
// milliseconds.
inline constexpr size_t kShownTextBytes = 64 * 1024;
inline constexpr size_t kShownTextLines = 500;

struct TextHead {
  std::string_view head;  // the whole text when it is within the bounds
  size_t total_bytes = 0;
  bool cut = false;
};

// The head ends at a line end when it is cut for its lines, else at a
// character boundary at most kShownTextBytes in.
TextHead text_head(std::string_view text, size_t most_bytes = kShownTextBytes, size_t most_lines = kShownTextLines);

// What a one-line row or a label can show of a text, elided as it is: its
// first line, at most 1 KiB of it.
std::string_view row_head(std::string_view text);

// "Cut for display: 65,536 of 10,485,760 bytes shown".
std::string cut_note(const TextHead& head);

}  // namespace selvane::ui
