// Known-hosts files: any text gives one of the known answers, a key-changed
// answer names a line that exists, and a file that does not know the host
// accepts it once a plain or hashed entry for it is added at the end.

#include <algorithm>
#include <cctype>
#include <string>

#include "check.h"
#include "remote/known_hosts.h"

namespace {

using namespace selvane::remote;

bool known_answer(const std::string& error, size_t line_count) {
  static const std::string changed = "The server key changed at line ";
  if (error.starts_with(changed)) {
    const std::string number = error.substr(changed.size());
    if (number.empty() || number.size() > 9 || !std::all_of(number.begin(), number.end(), ::isdigit)) return false;
    const size_t line = std::stoul(number);
    return line >= 1 && line <= line_count;
  }
  return error == "malformed revoked SSH host key" || error == "SSH host key is explicitly revoked" ||
         error == "invalid base64 public key" ||
         error == "unknown SSH host key; verify and add it to ~/.ssh/known_hosts first";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the port and the entry form; the rest is the file.
  const bool default_port = (data[0] & 1) != 0;
  const bool hashed = (data[0] & 2) != 0;
  const uint16_t port = default_port ? 22 : static_cast<uint16_t>(2200 + (data[0] >> 2));
  const std::string_view file = fuzz::text(data + 1, size - 1);
  const std::string host = "git.example.org";
  const ServerKey key{"ssh-ed25519", std::string("\x00\x00\x00\x0bssh-ed25519 fuzz key bytes", 31)};

  const auto verdict = check_known_hosts(file, host, port, key);
  const size_t line_count = static_cast<size_t>(std::count(file.begin(), file.end(), '\n')) + 1;
  if (!verdict) fuzz::require(known_answer(verdict.error(), line_count), "every refusal is one of the known texts");

  if (!verdict && verdict.error().starts_with("unknown SSH host key")) {
    const std::string name = default_port ? host : "[" + host + "]:" + std::to_string(port);
    const std::string pattern = hashed ? hashed_host_entry("0123456789abcdefghij", name) : name;
    const std::string added =
        std::string(file) + "\n" + pattern + " " + key.type + " " + base64_encode(key.blob) + "\n";
    fuzz::require(check_known_hosts(added, host, port, key).has_value(), "an added entry is accepted");
  }

  if (const auto decoded = base64_decode(file)) {
    fuzz::require(decoded->size() <= file.size() / 4 * 3, "base64 output fits its input");
  }
  return 0;
}
