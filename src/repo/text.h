#pragma once
// Byte-to-text helpers. Git stores names, paths and messages as bytes; the views
// want valid UTF-8.

#include <string>
#include <string_view>

namespace selvane {

bool is_valid_utf8(std::string_view bytes);
// Valid UTF-8 with each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
inline std::string lossy_utf8(const char* s) { return s ? lossy_utf8(std::string_view(s)) : std::string(); }
// Removes ASCII white space (space, tab, CR, LF, VT, FF) at both ends.
std::string_view trim(std::string_view s);

}  // namespace selvane
