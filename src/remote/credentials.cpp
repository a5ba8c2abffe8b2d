#include "remote/credentials.h"

#include <openssl/crypto.h>

#include "remote/credential_command.h"
#include "remote/credential_match.h"
#include "remote/url.h"
#include "repo/git/git_handles.h"
#include "repo/op_error.h"
#include "repo/text.h"
#include "runtime/bounded_command.h"

namespace selvane::remote {
namespace {

constexpr size_t kHelperOutputLimit = 65536;

bool has_line_break(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

struct ParsedUrl {
  std::string scheme, user, host, port, path;
};

// Control bytes anywhere refuse the URL: they could end a line of a helper's
// request. The path keeps its query, as git sends it.
std::optional<ParsedUrl> parse_http_url(std::string_view url) {
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  auto parts = parse_url(url);
  if (!parts || parts->host.empty()) return std::nullopt;
  ParsedUrl p;
  p.scheme = parts->scheme;
  // git decodes the user name before a helper or the server sees it:
  // "user%40corp.example" is the user "user@corp.example". A broken escape
  // stays as written, as in git.
  if (parts->user) p.user = percent_decode_bytes(*parts->user).value_or(*parts->user);
  p.host = parts->host;
  if (parts->port) p.port = std::to_string(*parts->port);
  p.path = parts->path + parts->query_and_fragment;
  return p;
}

}  // namespace

void Secret::wipe() {
  // The whole capacity: a shorter text may have replaced a longer one, and a
  // moved-from short text leaves its bytes in the inline buffer.
  text_.resize(text_.capacity());
  OPENSSL_cleanse(text_.data(), text_.size());
  text_.clear();
}

std::expected<std::optional<CredentialScope>, std::string> build_credential_scope(git_config* config,
                                                                                  const std::string& url) {
  if (has_line_break(url)) return std::unexpected("credential URL holds a line break or NUL");
  auto parsed = parse_http_url(url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return std::optional<CredentialScope>{};
  CredentialScope scope;
  scope.url = url;
  scope.protocol = parsed->scheme;
  const std::string default_port = parsed->scheme == "https" ? "443" : "80";
  scope.host = parsed->host + (parsed->port.empty() || parsed->port == default_port ? "" : ":" + parsed->port);
  // Every credential.* entry in the configuration's order, as git reads
  // them: a section applies when its URL matches this one (host in any case,
  // default ports, path prefixes); helpers add up and an empty one clears
  // those before it; a later user name or useHttpPath wins.
  std::optional<std::string> configured_user;
  bool use_http_path = false;
  git_config_iterator* raw = nullptr;
  if (const int rc = git_config_iterator_glob_new(&raw, config, "^credential\\."); rc < 0)
    return std::unexpected(git_error_text(rc));
  GitPtr<git_config_iterator, git_config_iterator_free> iter(raw);
  git_config_entry* entry = nullptr;
  int next;
  while ((next = git_config_next(&entry, iter.get())) == 0) {
    std::string_view name = entry->name;
    name.remove_prefix(std::string_view("credential.").size());
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && !credential_section_matches(name.substr(0, dot), url)) continue;
    const std::string_view key = dot == std::string_view::npos ? name : name.substr(dot + 1);
    const std::string_view value = entry->value ? entry->value : "";
    if (key == "helper") {
      if (!is_valid_utf8(value)) return std::unexpected("Git credential helper is not valid text");
      if (value.empty())
        scope.helpers.clear();
      else
        scope.helpers.emplace_back(value);
    } else if (key == "username") {
      configured_user = std::string(value);
    } else if (key == "usehttppath") {
      int on = 0;
      if (git_config_parse_bool(&on, entry->value) == 0) use_http_path = on != 0;
    }
  }
  if (next != GIT_ITEROVER && next != GIT_ENOTFOUND) return std::unexpected(git_error_text(next));
  scope.username = parsed->user.empty() ? configured_user : std::optional<std::string>(parsed->user);
  if (use_http_path) {
    std::string_view path = parsed->path;
    while (path.starts_with('/')) path.remove_prefix(1);
    scope.path = std::string(path);
  }
  return std::optional<CredentialScope>(std::move(scope));
}

std::expected<Credentials, std::string> request_credentials(const CredentialScope& scope,
                                                            std::chrono::steady_clock::time_point deadline,
                                                            std::chrono::milliseconds budget) {
  using clock = std::chrono::steady_clock;
  const auto now = clock::now();
  if (now >= deadline) return std::unexpected("Git HTTP operation timed out");
  const auto budget_end = std::min(deadline, now + budget);
  // No helper ever answers for a scope that does not say whom it is for, nor
  // for one whose fields could smuggle extra lines into the request.
  if (scope.protocol.empty() || scope.host.empty() || has_line_break(scope.protocol) || has_line_break(scope.host) ||
      (scope.path && has_line_break(*scope.path)))
    return std::unexpected("authentication failed: configure a Git credential helper");

  std::optional<std::string> username = scope.username;
  std::optional<Secret> password;
  for (const std::string& helper : scope.helpers) {
    if (username && password) break;
    auto request = request_text({scope.protocol, scope.host, scope.path, username});
    if (!request) return std::unexpected(request.error());
    const Secret request_bytes(std::move(*request));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(budget_end - clock::now());
    if (left.count() <= 0) return std::unexpected("Git credential helper timed out");
    auto command = helper_command(helper);
    if (!command) return std::unexpected(command.error());
    auto result =
        bounded_command::run("sh", {"-c", command->shell_text + " get"}, request_bytes.str(), kHelperOutputLimit, left);
    if (!result && result.error().kind == bounded_command::Error::NotFound && !command->from_bang) {
      if (needs_shell(command->shell_text))
        return std::unexpected("configured Git credential helper requires an installed shell for expansion");
      auto args = command->args;
      args.push_back("get");
      result = bounded_command::run(command->program, args, request_bytes.str(), kHelperOutputLimit, left);
    }
    if (!result) return std::unexpected("Git credential helper failed or timed out");
    const Secret output(std::move(result->stdout_bytes));
    const Secret errors(std::move(result->stderr_bytes));
    if (!result->success()) continue;
    if (!is_valid_utf8(output.str())) return std::unexpected("Git credential helper returned invalid text");
    HelperAnswer answer = parse_helper_output(output.str());
    if (!username && answer.username) username = std::move(answer.username);
    if (!password && answer.password) password.emplace(std::move(*answer.password));
    if (answer.password) Secret(std::move(*answer.password)).wipe();
  }
  if (username && password) return Credentials{*username, std::move(*password)};
  return std::unexpected("authentication failed: configure a Git credential helper");
}

}  // namespace selvane::remote
