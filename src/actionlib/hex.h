#pragma once
// Lowercase hexadecimal of bytes, the one encoder for identifiers that must
// survive any transport as plain ASCII: action ids and resource ids.

#include <string>
#include <string_view>

namespace vanto_actions {

// "main" gives "6d61696e".
std::string hex_encode(std::string_view bytes);

}  // namespace vanto_actions
