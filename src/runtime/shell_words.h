#pragma once
// Splits a text into words by POSIX shell quoting (single quotes, double
// quotes, backslash escapes) without any expansion.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace shell_words {

// Fails (with a short reason) on an unterminated quote or a trailing backslash.
std::expected<std::vector<std::string>, std::string> split(std::string_view text);

}  // namespace shell_words
