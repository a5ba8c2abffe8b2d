#include "remote/ssh_target.h"

#include <cctype>
#include <cstdlib>

#include "repo/text.h"

namespace selvane::remote {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string strip_brackets(std::string_view host) {
  while (host.starts_with('[')) host.remove_prefix(1);
  while (host.ends_with(']')) host.remove_suffix(1);
  return std::string(host);
}

// Control characters: C0, DEL and C1 (the latter as UTF-8 C2 80..C2 9F).
bool has_control(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

struct UrlParts {
  std::string user, host, path;
  std::optional<uint16_t> port;
};

std::expected<UrlParts, std::string> parse_url_form(std::string_view url) {
  const auto sep = url.find("://");
  std::string scheme(url.substr(0, sep));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0])) ||
      scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.") != std::string::npos)
    return std::unexpected("invalid SSH URL");
  std::string_view rest = url.substr(sep + 3);
  for (unsigned char c : rest)
    if (c == ' ' || c < 0x20) return std::unexpected("invalid SSH URL");
  const bool has_query_or_fragment = rest.find_first_of("?#") != std::string_view::npos;
  rest = rest.substr(0, rest.find_first_of("?#"));
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  UrlParts parts;
  parts.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
  bool has_password = false;
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const auto colon = userinfo.find(':');
    parts.user = std::string(userinfo.substr(0, colon));
    has_password = colon != std::string_view::npos && colon + 1 < userinfo.size();
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority, port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected("invalid SSH URL");
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (after.starts_with(':')) port = after.substr(1);
    else if (!after.empty()) return std::unexpected("invalid SSH URL");
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (!port.empty()) {
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
      return std::unexpected("invalid SSH URL");
    const int p = std::atoi(std::string(port).c_str());
    if (p > 65535) return std::unexpected("invalid SSH URL");
    parts.port = static_cast<uint16_t>(p);
  }
  if (scheme != "ssh" && scheme != "git+ssh" && scheme != "ssh+git") return std::unexpected("unsupported SSH URL components");
  if (has_password || has_query_or_fragment) return std::unexpected("unsupported SSH URL components");
  if (host.empty()) return std::unexpected("SSH URL has no host");
  parts.host = strip_brackets(host);
  for (char& c : parts.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return parts;
}

}  // namespace

UserSources UserSources::from_environment(std::optional<std::string> configured_user) {
  UserSources u;
  u.configured_user = std::move(configured_user);
  for (auto [name, slot] : {std::pair{"USER", &u.user_env}, std::pair{"USERNAME", &u.username_env}}) {
    const char* v = std::getenv(name);
    if (v != nullptr && is_valid_utf8(v)) *slot = std::string(v);
  }
  return u;
}

std::expected<std::string, std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int hi = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
    const int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::unexpected("invalid percent escape in SSH URL");
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (!is_valid_utf8(out)) return std::unexpected("SSH URL is not UTF-8");
  return out;
}

std::string quote_for_remote_shell(std::string_view path) {
  std::string out;
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out;
}

std::expected<SshTarget, std::string> parse_ssh_target(std::string_view url, git_smart_service_t service,
                                                       const UserSources& users) {
  SshTarget t;
  std::string user;
  if (url.find("://") != std::string_view::npos) {
    auto parts = parse_url_form(url);
    if (!parts) return std::unexpected(parts.error());
    t.host = parts->host;
    t.port = parts->port.value_or(22);
    auto decoded_user = percent_decode(parts->user);
    if (!decoded_user) return std::unexpected(decoded_user.error());
    user = *decoded_user;
    std::string_view path = parts->path;
    if (path.starts_with("/~")) path.remove_prefix(1);
    auto decoded_path = percent_decode(path);
    if (!decoded_path) return std::unexpected(decoded_path.error());
    t.path = *decoded_path;
  } else {
    size_t colon;
    if (const auto bracket = url.find('['); bracket != std::string_view::npos) {
      const auto close = url.find("]:", bracket);
      if (close == std::string_view::npos) return std::unexpected("SSH remote must have host:path or ssh:// form");
      colon = close + 1;
    } else {
      colon = url.find(':');
      if (colon == std::string_view::npos) return std::unexpected("SSH remote must have host:path or ssh:// form");
    }
    const std::string_view authority = url.substr(0, colon);
    t.path = std::string(url.substr(colon + 1));
    const auto at = authority.rfind('@');
    user = at == std::string_view::npos ? std::string() : std::string(authority.substr(0, at));
    t.host = strip_brackets(at == std::string_view::npos ? authority : authority.substr(at + 1));
    t.port = 22;
  }
  if (user.empty()) {
    if (users.configured_user && !users.configured_user->empty())
      user = *users.configured_user;
    else if (users.user_env)
      user = *users.user_env;
    else if (users.username_env)
      user = *users.username_env;
    else
      return std::unexpected("SSH remote needs a username");
  }
  t.user = user;
  if (t.host.empty() || t.user.empty() || t.path.empty() || t.path.starts_with('-') || has_control(t.host) ||
      has_control(t.user) || has_control(t.path))
    return std::unexpected("invalid SSH host, username, or repository path");
  const bool upload = service == GIT_SERVICE_UPLOADPACK_LS || service == GIT_SERVICE_UPLOADPACK;
  t.command = std::string(upload ? "git-upload-pack" : "git-receive-pack") + " '" + quote_for_remote_shell(t.path) + "'";
  return t;
}

}  // namespace selvane::remote
