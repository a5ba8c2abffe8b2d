/*
 * Turns identifiers into sentence-case words for display.
 */
#include "actionlib/context.h"

#include <cctype>

namespace vanto_actions::context {

std::string humanize_identifier(std::string_view id) {
  std::string out;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    // Underscores, hyphens and dots become at most one space, and none is added before the first
    // word.
    if (c == '_' || c == '-' || c == '.') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    const bool upper = std::isupper(static_cast<unsigned char>(c));
    // Every capital after the first character starts a new word, so "HTTPServer" becomes "H t t p
    // server".
    if (upper && !out.empty() && out.back() != ' ') out += ' ';
    out += static_cast<char>(out.empty() ? std::toupper(static_cast<unsigned char>(c))
                                         : std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace vanto_actions::context
