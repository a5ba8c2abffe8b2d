#include "remote/url.h"

#include <cctype>

namespace selvane::remote {
namespace {

// -1 for any other character, which percent_decode_bytes treats as a malformed escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint16_t> parse_port(std::string_view digits) {
  // Five digits at most keep the sum below overflow; "65536" passes this check and is rejected
  // after summing.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  unsigned value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
  const auto sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  UrlParts parts;
  parts.scheme = std::string(text.substr(0, sep));
  // Lower-cased before checking, so "HTTPS" is accepted as "https".
  for (char& c : parts.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (parts.scheme.empty() || !std::isalpha(static_cast<unsigned char>(parts.scheme[0])) ||
      parts.scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.") != std::string::npos)
    return std::nullopt;
  std::string_view rest = text.substr(sep + 3);
  // The query is cut before the path and authority, so a '?' or '#' ends the authority too:
  // "h?x/y" gives host "h" and "?x/y".
  if (const auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) {
    parts.query_and_fragment = std::string(rest.substr(cut));
    rest = rest.substr(0, cut);
  }
  const auto slash = rest.find('/');
  // With no '/', the whole remainder is the authority and the path stays empty.
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) parts.path = std::string(rest.substr(slash));
  // The last '@' ends the user information: a user name may hold an '@' of
  // its own when it is not percent-encoded, as git reads it.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    // The first ':' splits the user from the password: "a:b:c@h" gives user "a" and password
    // "b:c".
    const auto colon = userinfo.find(':');
    parts.user = std::string(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) parts.password = std::string(userinfo.substr(colon + 1));
    authority = authority.substr(at + 1);
  }
  std::string_view port;
  bool has_port = false;
  // "[::1]:22" gives host "[::1]" and port 22; "[::1]x" is rejected, and "[::1]:" has no port.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = std::string(authority.substr(0, close + 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return std::nullopt;
    has_port = !after.empty();
    port = has_port ? after.substr(1) : after;
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    parts.host = std::string(authority.substr(0, colon));
    port = authority.substr(colon + 1);
    has_port = true;
  } else {
    parts.host = std::string(authority);
  }
  // "host:" names no port, as in git.
  if (has_port && !port.empty()) {
    parts.port = parse_port(port);
    if (!parts.port) return std::nullopt;
  }
  return parts;
}

std::optional<std::string> percent_decode_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // The bounds checks make a cut-off escape such as a trailing "%4" fail instead of reading past
    // the end.
    const int hi = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
    const int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%2F" gives 2*16+15 = 47, a '/'; any byte, NUL included, can be produced.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace selvane::remote
