#pragma once
// Byte-to-text helpers. Git stores names, paths and messages as bytes; the views
// want valid UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace selvane {

bool is_valid_utf8(std::string_view bytes);
// Valid UTF-8 with each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
inline std::string lossy_utf8(const char* s) { return s ? lossy_utf8(std::string_view(s)) : std::string(); }
// Lowercase hexadecimal, two digits per byte: how a path that is not valid
// UTF-8 travels where only text may go (JSON, element ids).
std::string hex_of_bytes(std::string_view bytes);
// The bytes back from such digits (either case); nothing for an odd count or
// a character that is not a hexadecimal digit.
std::optional<std::string> bytes_of_hex(std::string_view digits);
// Every URL in `text` ("scheme://user:password@host/…") with its password
// replaced by "***": remote URLs and error texts are shown and printed, and a
// password someone put in a URL must not be. The user name stays.
std::string mask_url_credentials(std::string_view text);
// Removes ASCII white space (space, tab, CR, LF, VT, FF) at both ends.
std::string_view trim(std::string_view s);

}  // namespace selvane
