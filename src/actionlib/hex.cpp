/*
 * Encodes each byte as two lowercase hex digits, high nibble first, so the output is always twice
 * the input length.
 */
#include "actionlib/hex.h"

namespace vanto_actions {

std::string hex_encode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace vanto_actions
