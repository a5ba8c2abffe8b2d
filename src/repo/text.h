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
// Every URL in `text` ("scheme://user:password@host/…") with its password
// replaced by "***": remote URLs and error texts are shown and printed, and a
// password someone put in a URL must not be. The user name stays.
std::string mask_url_credentials(std::string_view text);
// Removes ASCII white space (space, tab, CR, LF, VT, FF) at both ends.
std::string_view trim(std::string_view s);

}  // namespace selvane
