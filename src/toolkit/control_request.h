#pragma once
// The requests of the control socket: one JSON object per line, answered by
// one JSON object per line.
//   {"op": "resources"}
//   {"op": "invoke", "resource": ID, "action": NAME, "args": {KEY: VALUE}}
//   {"op": "press", "id": ELEMENT}
//   {"op": "status", "lifecycle": HEX}
// Every answer carries "ok"; a refusal carries "error" with its text.

#include <cstddef>
#include <string>

#include "toolkit/app.h"
#include "toolkit/application.h"

namespace vanto_ui {

// Requests longer than this are refused without being kept.
inline constexpr size_t kMaxRequestBytes = 1 << 20;

// Answers one request line (also used by tests without a socket).
std::string answer_control_request(Application& app, persist::Document& document,
                                   const app::ActionRegistry& registry, const std::string& line);

// {"ok":false,"error":TEXT}
std::string control_error_answer(const std::string& text);

}  // namespace vanto_ui
