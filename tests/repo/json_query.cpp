/*
 * Parses a JSON text and reads the value at one JSON pointer, either as JSON text or as a string.
 */
#include "json_query.h"

#include <nlohmann/json.hpp>

namespace selvane::test {

std::string json_text_at(const std::string& document, const std::string& pointer) {
  // With exceptions off, bad input yields a discarded value instead of throwing.
  const nlohmann::json json = nlohmann::json::parse(document, nullptr, false);
  if (json.is_discarded()) return "unparsable";
  const nlohmann::json::json_pointer at(pointer);
  // dump() gives compact text, so a string comes back quoted.
  return json.contains(at) ? json.at(at).dump() : "absent";
}

std::optional<std::string> json_string_at(const std::string& document, const std::string& pointer) {
  const nlohmann::json json = nlohmann::json::parse(document, nullptr, false);
  const nlohmann::json::json_pointer at(pointer);
  if (json.is_discarded() || !json.contains(at) || !json.at(at).is_string()) return std::nullopt;
  return json.at(at).get<std::string>();
}

}  // namespace selvane::test
