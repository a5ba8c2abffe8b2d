#pragma once
// The pure parts of asking Git credential helpers for a user name and a
// password: turning a configured helper text into a command, the request text
// sent to it, and reading its answer.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvane::remote {

struct HelperCommand {
  std::string shell_text;  // run as: sh -c "<shell_text> get"
  bool from_bang = false;  // "!command": no fallback without a shell
  // Without a shell: the program and its arguments ("get" is appended).
  std::string program;
  std::vector<std::string> args;
};

std::expected<HelperCommand, std::string> helper_command(std::string_view helper);

// Whether running `shell_text` needs a real shell (expansions, operators).
bool needs_shell(std::string_view shell_text);

struct CredentialRequest {
  std::string protocol;
  std::string host;
  std::optional<std::string> path;
  std::optional<std::string> username;
};

// "protocol=…\nhost=…\n[path=…\n][username=…\n]\n"; a user name holding a
// carriage return, a line feed or a NUL is refused.
std::expected<std::string, std::string> request_text(const CredentialRequest& request);

struct HelperAnswer {
  std::optional<std::string> username;
  std::optional<std::string> password;
};
// Lines up to the first empty one; "username=" and "password=" are taken.
HelperAnswer parse_helper_output(std::string_view output);

}  // namespace selvane::remote
