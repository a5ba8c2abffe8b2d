// Credential helper answers: a field never spans lines, the first of each
// field wins, and a request built from safe fields is read back with the same
// user name (no field can smuggle in a line of its own).

#include <string>

#include "check.h"
#include "remote/credential_command.h"

using namespace selvane::remote;

namespace {

bool has_line_break(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const HelperAnswer answer = parse_helper_output(input);
  if (answer.username) fuzz::require(answer.username->find('\n') == std::string::npos, "user name is one line");
  if (answer.password) fuzz::require(answer.password->find('\n') == std::string::npos, "password is one line");
  if (answer.username)
    fuzz::require(input.find("username=" + *answer.username) != std::string_view::npos,
                  "user name comes from the text");

  // The same bytes as request fields: protocol, host, path and user name cut at NULs.
  auto [protocol, rest1] = fuzz::cut(input);
  auto [host, rest2] = fuzz::cut(rest1);
  auto [path, username] = fuzz::cut(rest2);
  const CredentialRequest request{std::string(protocol), std::string(host),
                                  path.empty() ? std::nullopt : std::optional<std::string>(path),
                                  std::optional<std::string>(username)};
  const auto text = request_text(request);
  fuzz::require(text.has_value() == !has_line_break(username), "a user name with a line break is refused");
  if (text && !has_line_break(protocol) && !has_line_break(host) && !has_line_break(path)) {
    fuzz::require(text->ends_with("\n\n") && text->find("\n\n") == text->size() - 2, "one blank line, at the end");
    const HelperAnswer echoed = parse_helper_output(*text);
    fuzz::require(echoed.username == request.username, "the user name reads back unchanged");
    fuzz::require(!echoed.password, "no field turns into a password");
  }
  return 0;
}
