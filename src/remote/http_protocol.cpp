/*
 * Builds the smart HTTP request target and the expected content type from the service name. It
 * also inspects response headers: the Content-Type is compared up to its parameters, and
 * WWW-Authenticate values are split into comma-separated pieces to look for a Basic scheme.
 */
#include "remote/http_protocol.h"

#include <cctype>

namespace selvane::remote::http {
namespace {

// Only bytes 0x20 to 0x7e pass, so a tab or any byte above 0x7e fails the whole value.
bool visible_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

// Splits at commas outside double quotes; false when the value ends inside a quote.
bool split_challenges(std::string_view value, std::vector<std::string_view>& parts) {
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted) {
      // Inside quotes a backslash skips the next character, so an escaped quote does not end the
      // quoted string.
      if (c == '\\')
        ++i;  // the next character is ordinary
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      parts.push_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  if (quoted) return false;
  parts.push_back(value.substr(start));
  return true;
}

}  // namespace

std::string request_path(std::string_view remote_path, std::string_view service, bool advertisement) {
  while (remote_path.ends_with('/')) remote_path.remove_suffix(1);
  std::string out(remote_path);
  out += '/';
  if (advertisement)
    out += "info/refs?service=" + std::string(service);
  else
    out += service;
  return out;
}

std::string expected_content_type(std::string_view service, bool advertisement) {
  return "application/x-" + std::string(service) + (advertisement ? "-advertisement" : "-result");
}

bool content_type_matches(std::string_view value, std::string_view expected) {
  if (!visible_ascii(value)) return false;
  // There is no trimming or case folding: "application/x-git-upload-pack-result; charset=x"
  // matches, but a space before the ";" or any upper case does not.
  return value.substr(0, value.find(';')) == expected;
}

bool offers_basic(const std::vector<std::string>& values) {
  for (const std::string& value : values) {
    if (!visible_ascii(value)) continue;
    std::vector<std::string_view> parts;
    if (!split_challenges(value, parts)) continue;
    for (std::string_view part : parts) {
      std::vector<std::string_view> words;
      size_t i = 0;
      // At most two words per piece are read, which is enough to tell a scheme from a parameter.
      while (i < part.size() && words.size() < 2) {
        while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i]))) ++i;
        const size_t start = i;
        while (i < part.size() && !std::isspace(static_cast<unsigned char>(part[i]))) ++i;
        if (i > start) words.push_back(part.substr(start, i - start));
      }
      if (words.empty() || words[0].size() != 5) continue;
      std::string first(words[0]);
      for (char& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (first != "basic") continue;
      // A second word starting with "=" means "basic" was a parameter name, as in "basic =x".
      // Otherwise Basic is offered, with or without parameters.
      if (words.size() < 2 || !words[1].starts_with('=')) return true;
    }
  }
  return false;
}

}  // namespace selvane::remote::http
