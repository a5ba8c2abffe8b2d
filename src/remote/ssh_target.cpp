#include "remote/ssh_target.h"

#include <cctype>
#include <cstdlib>

#include "remote/url.h"
#include "repo/text.h"

namespace selvane::remote {
namespace {

// Removes every leading '[' and trailing ']', so "[::1]" becomes "::1"; brackets elsewhere stay.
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

struct SshUrl {
  std::string user, host, path;
  std::optional<uint16_t> port;
};

std::expected<SshUrl, std::string> parse_url_form(std::string_view url) {
  // A blank may stand in the path, as git passes "ssh://host/a b.git" on as
  // the path "/a b.git"; in the authority it names no host or user.
  const std::string_view rest = url.substr(url.find("://") + 3);
  // Without a '/', find returns npos and the whole rest is the authority.
  const std::string_view authority = rest.substr(0, rest.find('/'));
  for (unsigned char c : rest)
    if (c < 0x20) return std::unexpected("invalid SSH URL");
  if (authority.find(' ') != std::string_view::npos) return std::unexpected("invalid SSH URL");
  auto parts = parse_url(url);
  if (!parts) return std::unexpected("invalid SSH URL");
  if (parts->scheme != "ssh" && parts->scheme != "git+ssh" && parts->scheme != "ssh+git")
    return std::unexpected("unsupported SSH URL components");
  // An empty password, as in "user:@host", passes; only a non-empty one is refused.
  if ((parts->password && !parts->password->empty()) || !parts->query_and_fragment.empty())
    return std::unexpected("unsupported SSH URL components");
  if (parts->host.empty()) return std::unexpected("SSH URL has no host");
  return SshUrl{parts->user.value_or(""), strip_brackets(parts->host), std::move(parts->path), parts->port};
}

}  // namespace

UserSources UserSources::from_environment(std::optional<std::string> configured_user) {
  UserSources u;
  u.configured_user = std::move(configured_user);
  // Both variables are read even when a configured user exists; a value that is not UTF-8 leaves
  // its slot empty.
  for (auto [name, slot] : {std::pair{"USER", &u.user_env}, std::pair{"USERNAME", &u.username_env}}) {
    const char* v = std::getenv(name);
    if (v != nullptr && is_valid_utf8(v)) *slot = std::string(v);
  }
  return u;
}

std::expected<std::string, std::string> percent_decode(std::string_view text) {
  auto out = percent_decode_bytes(text);
  if (!out) return std::unexpected("invalid percent escape in SSH URL");
  if (!is_valid_utf8(*out)) return std::unexpected("SSH URL is not UTF-8");
  return std::move(*out);
}

std::string quote_for_remote_shell(std::string_view path) {
  std::string out;
  // Each single quote becomes '\'' (close the quote, an escaped quote, reopen), so "it's" yields
  // "it'\''s", which the shell reads back as it's inside the surrounding quotes.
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
    // "/~/x.git" becomes "~/x.git"; any other path keeps its leading slash.
    if (path.starts_with("/~")) path.remove_prefix(1);
    auto decoded_path = percent_decode(path);
    if (!decoded_path) return std::unexpected(decoded_path.error());
    t.path = *decoded_path;
  } else {
    size_t colon;
    // With a '[' present the colon must follow a ']': "[::1]:repo" finds "]:" at 4, so colon is 5
    // and the host's own colons are skipped.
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
    // rfind takes the last '@', so "a@b@host" gives user "a@b" and host "host"; this form is not
    // percent-decoded.
    const auto at = authority.rfind('@');
    user = at == std::string_view::npos ? std::string() : std::string(authority.substr(0, at));
    t.host = strip_brackets(at == std::string_view::npos ? authority : authority.substr(at + 1));
    t.port = 22;
  }
  // An empty configured user counts as unset, but an empty USER still wins over USERNAME and then
  // fails the check below.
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
  // Host names are not case-sensitive; ssh looks them up in known_hosts in
  // lower case, whichever form the address has.
  for (char& c : t.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Runs after decoding, so a percent-escaped control byte in the URL form is caught here too.
  if (t.host.empty() || t.user.empty() || t.path.empty() || t.path.starts_with('-') || has_control(t.host) ||
      has_control(t.user) || has_control(t.path))
    return std::unexpected("invalid SSH host, username, or repository path");
  // Only the two upload-pack services pick git-upload-pack; any other service value gets
  // git-receive-pack.
  const bool upload = service == GIT_SERVICE_UPLOADPACK_LS || service == GIT_SERVICE_UPLOADPACK;
  t.command =
      std::string(upload ? "git-upload-pack" : "git-receive-pack") + " '" + quote_for_remote_shell(t.path) + "'";
  return t;
}

}  // namespace selvane::remote
