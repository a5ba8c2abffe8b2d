#pragma once
// Reading one value out of a program's JSON output. The JSON parser is
// compiled here once: in each test unit that parsed for itself it cost
// seconds of compile time.

#include <optional>
#include <string>

namespace selvane::test {

// The value at `pointer` (RFC 6901, "/remotes/0/url") in the JSON text
// `document`, as JSON text ("true", "null", "\"text\""); "absent" when there
// is no such value and "unparsable" when `document` is no JSON.
std::string json_text_at(const std::string& document, const std::string& pointer);
// The string at `pointer`; nothing when the value is absent or no string.
std::optional<std::string> json_string_at(const std::string& document, const std::string& pointer);

}  // namespace selvane::test
