// Remote addresses: whatever parses must name a host, a user and a path free of
// control characters, and the remote command must give the path back as one
// shell word. Percent decoding and the remote-shell quoting round-trip.

#include <string>
#include <utility>

#include "check.h"
#include "remote/ssh_target.h"
#include "repo/text.h"
#include "runtime/shell_words.h"

namespace {

using namespace selvane;

bool free_of_controls(std::string_view s) {
  // Bytes below 0x20 and DEL count as controls; bytes from 0x80 up pass, so non-ASCII names are
  // allowed.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// Parses url for one service with "fuzz" as the configured user; a refusal must carry a reason,
// and an accepted target must have a non-empty host, user and path free of controls, a path not
// starting with '-', and a command that splits into exactly two shell words: program, then the
// path.
void check_target(std::string_view url, git_smart_service_t service, const char* program) {
  remote::UserSources users;
  users.configured_user = "fuzz";
  const auto target = remote::parse_ssh_target(url, service, users);
  if (!target) {
    fuzz::require(!target.error().empty(), "a refusal says why");
    return;
  }
  fuzz::require(!target->host.empty() && !target->user.empty() && !target->path.empty(), "host, user, path set");
  fuzz::require(free_of_controls(target->host) && free_of_controls(target->user) && free_of_controls(target->path),
                "no control characters reach ssh");
  fuzz::require(!target->path.starts_with('-'), "the path is never an option");
  const auto words = shell_words::split(target->command);
  fuzz::require(words.has_value() && words->size() == 2 && (*words)[0] == program && (*words)[1] == target->path,
                "the remote command is the program and the path as one word");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  // Both services run on the same input, each checked against its own program name.
  check_target(input, GIT_SERVICE_UPLOADPACK_LS, "git-upload-pack");
  check_target(input, GIT_SERVICE_RECEIVEPACK, "git-receive-pack");

  if (const auto decoded = remote::percent_decode(input)) {
    fuzz::require(is_valid_utf8(*decoded), "decoded text is UTF-8");
    fuzz::require(decoded->size() <= input.size(), "decoding never grows");
    std::string encoded;
    static const char hex[] = "0123456789ABCDEF";
    // Every decoded byte is re-encoded as %XX, plain letters too ("a" becomes "%61"), so the round
    // trip exercises escape decoding alone.
    for (unsigned char c : *decoded) encoded += {'%', hex[c >> 4], hex[c & 15]};
    const auto again = remote::percent_decode(encoded);
    fuzz::require(again && *again == *decoded, "decode(encode(x)) == x");
  }

  if (input.find('\0') == std::string_view::npos) {
    // The quoted text is wrapped in single quotes before splitting, as the property on the remote
    // command expects of a path.
    const auto words = shell_words::split("'" + remote::quote_for_remote_shell(input) + "'");
    fuzz::require(words && words->size() == 1 && (*words)[0] == input, "a quoted path is one word, unchanged");
  }
  return 0;
}
