#pragma once
// What a git command said when it refused (a hook's report, a signer's
// complaint): kept whole for the window to show, scrollable and copyable,
// and for automation as the error, while the status line carries one line.

#include <cstdint>
#include <string>

namespace selvane::app {

// A number no earlier output of this process had.
uint64_t next_output_serial();

struct CommandOutput {
  std::string title;   // "git commit"
  std::string text;    // everything it said, in order
  std::string notice;  // the status line's text for it: automation answers
                       // with `text` while that notice stands
  // Tells one refusal from the next, even one saying the same: the window
  // starts a new one at its top.
  uint64_t serial = next_output_serial();
};

// The line the status line shows for a long refusal: its last non-empty
// line, which is where tools put their summary ("lint: 200 problems",
// "fatal: failed to write commit object").
std::string summary_line(const std::string& text);

// Whether a refusal is too long for the status line.
bool needs_whole_view(const std::string& text);

}  // namespace selvane::app
