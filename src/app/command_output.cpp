/*
 * Hands out serials for refusals and picks the status line's text from a refusal: its last line
 * holding anything besides spaces, tabs and carriage returns.
 */
#include "app/command_output.h"

#include <atomic>

namespace selvane::app {

uint64_t next_output_serial() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

std::string summary_line(const std::string& text) {
  size_t end = text.size();
  while (end > 0) {
    const size_t start = text.rfind('\n', end - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    // For "a\nb\n\n" this returns "b"; an all-blank text returns empty.
    if (text.find_first_not_of(" \t\r", from) < end) return text.substr(from, end - from);
    if (start == std::string::npos) break;
    end = start;
  }
  return {};
}

bool needs_whole_view(const std::string& text) { return text.find('\n') != std::string::npos || text.size() > 200; }

}  // namespace selvane::app
