#pragma once
// The one reader of "scheme://[user[:password]@]host[:port][/path][?query]"
// remote addresses, shared by the SSH target, the HTTP(S) transport and the
// credential scope. It splits and checks structure only; each caller keeps
// its own rules for which characters, schemes and parts it accepts, and its
// own messages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvane::remote {

struct UrlParts {
  std::string scheme;                   // lower case
  std::optional<std::string> user;      // as written, still percent-encoded
  std::optional<std::string> password;  // present when the user information has a ':', even an empty one
  std::string host;                     // as written; an IPv6 literal keeps its brackets
  std::optional<uint16_t> port;
  std::string path;                // from the first '/' after the host, query and fragment cut off
  std::string query_and_fragment;  // from the first '?' or '#', empty when none
  bool operator==(const UrlParts&) const = default;
};

// Nothing when the text has no "://", the scheme is not letters, digits and
// "+-." after a letter, an IPv6 bracket is not closed or is followed by
// anything but a port, or the port is not a number up to 65535. The host may
// be empty.
std::optional<UrlParts> parse_url(std::string_view text);

// "%41" -> "A"; nothing when a '%' is not followed by two hex digits.
std::optional<std::string> percent_decode_bytes(std::string_view text);

}  // namespace selvane::remote
