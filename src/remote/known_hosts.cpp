/*
 * Decides whether an SSH server key is trusted, using the text of an OpenSSH known-hosts file.
 * check_known_hosts cuts the text into lines and first checks every "@revoked" line against the
 * key's bytes alone. Only then does it look for an ordinary entry: each comma-separated pattern
 * goes through pattern_matches, either as a plain name or as a salted HMAC-SHA1 hash. The key must
 * have the same type and bytes as the entry. hashed_host_entry builds that hashed form with the
 * same hmac_sha1, so an entry it writes is matched by pattern_matches.
 */
#include "remote/known_hosts.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <optional>
#include <vector>

namespace selvane::remote {
namespace {

constexpr const char* kInvalidKey = "invalid base64 public key";

// With any_blank, runs of spaces and tabs separate fields and no field is empty, so "  a\tb "
// gives "a","b". Without it, each single space splits and tabs are ordinary characters, so "a  b"
// gives "a","","b".
std::vector<std::string_view> split(std::string_view s, bool any_blank) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i <= s.size()) {
    if (any_blank) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
      if (i >= s.size()) break;
    }
    size_t j = i;
    while (j < s.size() && !(s[j] == ' ' || (any_blank && s[j] == '\t'))) ++j;
    out.push_back(s.substr(i, j - i));
    i = j + 1;
    if (j >= s.size()) break;
  }
  return out;
}

// Returns the raw digest bytes, not text, so it can be compared directly with a base64-decoded
// hash.
std::string hmac_sha1(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), md, &len);
  return std::string(reinterpret_cast<char*>(md), len);
}

// "|1|salt|hash": the salt and hash are base64, and the name matches when HMAC-SHA1 keyed by the
// salt equals the hash. A pattern that fails to decode matches nothing; any other pattern must
// equal the name exactly.
bool pattern_matches(std::string_view pattern, const std::string& name) {
  if (pattern.starts_with("|1|")) {
    const auto bar = pattern.find('|', 3);
    if (bar == std::string_view::npos) return false;
    auto salt = base64_decode(pattern.substr(3, bar - 3));
    auto hash = base64_decode(pattern.substr(bar + 1));
    return salt && hash && hmac_sha1(*salt, name) == *hash;
  }
  return pattern == name;
}

}  // namespace

std::string hashed_host_entry(std::string_view salt, std::string_view name) {
  return "|1|" + base64_encode(salt) + "|" + base64_encode(hmac_sha1(salt, name));
}

std::expected<void, std::string> check_known_hosts(std::string_view text, const std::string& host, uint16_t port,
                                                   const ServerKey& key) {
  std::vector<std::string_view> lines;
  // Splits on LF and drops one trailing CR per line. Empty text gives one empty line, and text
  // ending in LF gives a final empty line; the second pass skips both.
  for (size_t pos = 0; pos <= text.size();) {
    const size_t lf = text.find('\n', pos);
    std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  // A revoked key is refused for every host, whatever the other lines say.
  for (std::string_view line : lines) {
    const auto fields = split(line, true);
    if (fields.empty() || fields[0] != "@revoked") continue;
    // Fields are marker, host patterns, type and key, so the key is fields[3]; the patterns and
    // type are never consulted.
    if (fields.size() < 4) return std::unexpected("malformed revoked SSH host key");
    auto blob = base64_decode(fields[3]);
    if (!blob) return std::unexpected(kInvalidKey);
    if (*blob == key.blob) return std::unexpected("SSH host key is explicitly revoked");
  }
  // The name is written as known-hosts files write it: the bare host on port 22, otherwise
  // "[host]:2222" for port 2222.
  const std::string name = port == 22 ? host : "[" + host + "]:" + std::to_string(port);
  std::optional<size_t> changed_at;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // Marker lines other than @revoked were handled, or are ignored, here.
    if (line.empty() || line.starts_with('#') || line.starts_with('@')) continue;
    const auto fields = split(line, false);
    if (fields.size() < 3) continue;
    bool matches = false;
    for (std::string_view pattern : split(fields[0], false)) {
      // Patterns are comma-separated.
      size_t start = 0;
      while (start <= pattern.size()) {
        const size_t comma = pattern.find(',', start);
        // With no comma, comma - start makes substr take the rest of the pattern; e.g.
        // "a,[h]:2222" tries "a", then "[h]:2222".
        if (pattern_matches(pattern.substr(start, comma - start), name)) matches = true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
    }
    if (!matches) continue;
    // Decoding comes before the type check, so a bad key on any line for this host fails the whole
    // check.
    auto blob = base64_decode(fields[2]);
    if (!blob) return std::unexpected(kInvalidKey);
    if (fields[1] != key.type) continue;  // another algorithm says nothing about this key
    if (*blob == key.blob) return {};
    if (!changed_at) changed_at = i + 1;
  }
  if (changed_at) return std::unexpected("The server key changed at line " + std::to_string(*changed_at));
  return std::unexpected("unknown SSH host key; verify and add it to ~/.ssh/known_hosts first");
}

}  // namespace selvane::remote
