#pragma once
// Environment variables as text: a value that is not valid UTF-8 counts as unset.
#include <cstdlib>
#include <optional>
#include <string>

#include "repo/text.h"

namespace selvane::app {

inline std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

// Set at all, whatever its bytes.
inline bool env_raw_set(const char* name) { return std::getenv(name) != nullptr; }

// Set, valid, not empty and not "0".
inline bool env_flag(const char* name) {
  auto v = env_text(name);
  return v && !v->empty() && *v != "0";
}

}  // namespace selvane::app
