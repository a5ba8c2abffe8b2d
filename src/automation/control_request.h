#pragma once
// The requests of the control socket: one JSON object per line, answered by
// one JSON object per line.
//   {"op": "resources"}
//   {"op": "invoke", "resource": ID, "action": NAME, "args": {KEY: VALUE}}
//   {"op": "press", "id": ELEMENT}
//   {"op": "status", "lifecycle": HEX}
//   {"op": "locate", "id": ELEMENT}      the element's rectangle and name
//   {"op": "frame", "path": PNG}         a fresh render of the current state,
//                                        to compare with what the window shows,
//                                        written to a new file only (an
//                                        absolute path where nothing is yet)
// Every answer carries "ok"; a refusal carries "error" with its text.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "automation/automatable.h"
#include "toolkit/app.h"

namespace vanto_ui {

// Requests longer than this are refused without being kept.
inline constexpr size_t kMaxRequestBytes = 1 << 20;

// Draws the application's current state afresh into a PNG file, as the
// window would draw its next frame.
using FrameRenderer = std::function<std::expected<void, std::string>(const std::string& path)>;

// The answer to one request line, and whether the request only read (then
// nothing the window shows has changed).
struct ControlAnswer {
  std::string text;
  bool only_read = false;
};
ControlAnswer answer_control(AutomationTarget target, persist::Document& document, const app::ActionRegistry& registry,
                             const std::string& line, const FrameRenderer& render_frame = {});
// The answer's text alone (tests without a socket).
std::string answer_control_request(AutomationTarget target, persist::Document& document,
                                   const app::ActionRegistry& registry, const std::string& line,
                                   const FrameRenderer& render_frame = {});

// {"ok":false,"error":TEXT}
std::string control_error_answer(const std::string& text);

}  // namespace vanto_ui
