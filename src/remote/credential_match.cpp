/*
 * Parses both URLs and compares them part by part. Hosts are lowercased and compared label by
 * label, missing ports default to 443 or 80 by scheme, and user names are percent-decoded first.
 */
#include "remote/credential_match.h"

#include <cctype>
#include <string>

#include "remote/url.h"

namespace selvane::remote {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

uint16_t port_of(const UrlParts& u) {
  if (u.port) return *u.port;
  // Any other scheme without a port gets 0, so two such URLs with no port compare equal.
  return u.scheme == "https" ? 443 : u.scheme == "http" ? 80 : 0;
}

bool hosts_match(std::string_view pattern, std::string_view host) {
  const std::string p = lower(pattern), h = lower(host);
  size_t pi = 0, hi = 0;
  while (true) {
    const size_t pe = std::min(p.find('.', pi), p.size()), he = std::min(h.find('.', hi), h.size());
    const std::string_view plabel = std::string_view(p).substr(pi, pe - pi);
    const std::string_view hlabel = std::string_view(h).substr(hi, he - hi);
    if (plabel != "*" && plabel != hlabel) return false;
    // The label counts must agree: *.example.com matches git.example.com, but not example.com or
    // a.b.example.com.
    if (pe == p.size() || he == h.size()) return pe == p.size() && he == h.size();
    pi = pe + 1;
    hi = he + 1;
  }
}

std::string decoded(const std::optional<std::string>& text) {
  if (!text) return {};
  // An escape that does not decode is compared as written.
  return percent_decode_bytes(*text).value_or(*text);
}

}  // namespace

bool credential_section_matches(std::string_view section_url, std::string_view remote_url) {
  const auto section = parse_url(section_url);
  const auto remote = parse_url(remote_url);
  if (!section || !remote || section->scheme != remote->scheme) return false;
  if (!hosts_match(section->host, remote->host) || port_of(*section) != port_of(*remote)) return false;
  if (section->user && decoded(section->user) != decoded(remote->user)) return false;
  std::string_view prefix = section->path;
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  if (prefix.empty()) return true;
  const std::string_view path = remote->path;
  // A section path of /org matches /org and /org/repo.git but not /organisation. The section's
  // trailing slashes are dropped first, and an empty prefix matches every path.
  return path == prefix || (path.starts_with(prefix) && path[prefix.size()] == '/');
}

}  // namespace selvane::remote
