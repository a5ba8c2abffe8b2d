#pragma once
// Where an SSH remote points: host, port, user, path, and the remote command,
// parsed from ssh:// URLs and scp-like user@host:path addresses.

#include <git2.h>
#include <git2/sys/transport.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace selvane::remote {

struct SshTarget {
  std::string host;
  uint16_t port = 22;
  std::string user;
  std::string path;
  std::string command;
  bool operator==(const SshTarget&) const = default;
};

// Where a user name comes from when the address has none.
struct UserSources {
  std::optional<std::string> configured_user;  // credential.username
  std::optional<std::string> user_env;         // USER
  std::optional<std::string> username_env;     // USERNAME
  static UserSources from_environment(std::optional<std::string> configured_user);
};

std::expected<SshTarget, std::string> parse_ssh_target(std::string_view url, git_smart_service_t service,
                                                       const UserSources& users);
std::expected<std::string, std::string> percent_decode(std::string_view text);
std::string quote_for_remote_shell(std::string_view path);

}  // namespace selvane::remote
