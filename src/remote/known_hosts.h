#pragma once
// Host-key trust from the user's OpenSSH known-hosts file, read only: revoked
// keys first, then plain, hashed and [host]:port entries.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "remote/base64.h"

namespace selvane::remote {

// The server's public key: its algorithm name and the raw key blob.
struct ServerKey {
  std::string type;  // "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa", ...
  std::string blob;  // decoded bytes
};

// Succeeds when a line accepts the key; otherwise the exact reason.
std::expected<void, std::string> check_known_hosts(std::string_view file_text, const std::string& host, uint16_t port,
                                                   const ServerKey& key);

// The OpenSSH hashed-host form of `name` with this salt: |1|salt|hash.
std::string hashed_host_entry(std::string_view salt, std::string_view name);

}  // namespace selvane::remote
