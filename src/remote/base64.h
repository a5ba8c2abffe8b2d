#pragma once
// Standard base64 with padding (RFC 4648), through OpenSSL: the one encoder
// and decoder of the remote layer, for known-hosts keys and Basic
// authentication alike.

#include <optional>
#include <string>
#include <string_view>

namespace selvane::remote {

// Nothing when the text is empty, not a multiple of four long, or holds a
// character outside the alphabet.
std::optional<std::string> base64_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);

}  // namespace selvane::remote
