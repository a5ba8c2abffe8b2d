/*
 * Answers one control-socket line. answer_control parses it as a JSON object, and answer
 * dispatches on its "op" to list resources, invoke an action without waiting, press or locate an
 * accessibility element, render a frame, or report a tracked operation's state. Every answer is
 * compacted to one line. A JSON type error raised while reading the request's fields becomes a
 * "bad request" answer. only_read tells the caller whether the op only reads, and an unparsable
 * request counts as one.
 */
#include "automation/control_request.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "actionlib/hex.h"
#include "automation/action_host.h"

namespace vanto_ui {

using nlohmann::json;

namespace {

std::string id_hex(const vanto_actions::ActionId& id) {
  return vanto_actions::hex_encode(std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
}

// The inverse of id_hex: exactly 32 characters, two hex digits per byte in byte order.
std::optional<vanto_actions::ActionId> id_from_hex(const std::string& text) {
  if (text.size() != 32) return std::nullopt;
  vanto_actions::ActionId id{};
  for (size_t i = 0; i < 16; ++i) {
    unsigned v = 0;
    if (std::sscanf(text.substr(i * 2, 2).c_str(), "%2x", &v) != 1) return std::nullopt;
    id[i] = static_cast<uint8_t>(v);
  }
  return id;
}

// An answer carries the application's texts (a status line, an error that
// names a file), which need not be UTF-8: their bad bytes become U+FFFD
// instead of failing the whole answer.
std::string compact(const json& answer) { return answer.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string control_error_answer(const std::string& text) { return compact(json{{"ok", false}, {"error", text}}); }

namespace {

// Any op not named here, including an unknown one, counts as possibly changing the window.
bool only_reads(const std::string& op) {
  return op == "resources" || op == "status" || op == "locate" || op == "frame";
}

std::string answer(AutomationTarget target, persist::Document& document, const app::ActionRegistry& registry,
                   const json& request, const std::string& op, const FrameRenderer& render_frame) {
  try {
    if (op == "resources")
      return compact(
          json{{"ok", true}, {"resources", action_host::resources_json(target.automation.resources(document))}});
    if (op == "invoke") {
      vanto_actions::Arguments args;
      // Only string values are taken; numbers, booleans and nested objects in args are skipped
      // without a word.
      if (request.contains("args") && request["args"].is_object())
        for (const auto& [k, v] : request["args"].items())
          if (v.is_string()) args[k] = v.get<std::string>();
      auto id = vanto_actions::ActionId{};
      // wait is false, so the socket answers at once; the caller follows progress with the
      // returned lifecycle id through the status op.
      const auto result = action_host::invoke(target, document, registry, request.value("resource", ""),
                                              request.value("action", ""), args, false, &id);
      if (result.kind != action_host::InvokeResult::Ok) return control_error_answer(result.text);
      return compact(json{{"ok", true}, {"lifecycle", id_hex(id)}});
    }
    if (op == "press") {
      const bool handled =
          target.app.perform_action(request.value("id", ""), a11y::Action{a11y::ActionKind::Press, {}});
      if (!handled) return control_error_answer("no element " + request.value("id", ""));
      // A refused or failed operation is the press's answer, not "ok": the
      // window's status only shows it at the next frame.
      if (auto error = target.app.last_action_error()) return control_error_answer(*error);
      return compact(json{{"ok", true}, {"status", target.automation.status_text()}});
    }
    if (op == "locate") {
      const std::string id = request.value("id", "");
      const a11y::AccessNode root = target.app.accessibility();
      const a11y::AccessNode* node = root.find(id);
      // An element whose rectangle is empty is answered as if it did not exist.
      if (node == nullptr || node->rect.is_empty()) return control_error_answer("no element " + id);
      const Rect& r = node->rect;
      return compact(
          json{{"ok", true}, {"rect", {r.x0, r.y0, r.x1, r.y1}}, {"name", node->name}, {"selected", node->selected}});
    }
    if (op == "frame") {
      if (!render_frame) return control_error_answer("this program has no window to render");
      const std::string path = request.value("path", "");
      // A relative path is refused before the renderer runs.
      if (path.empty() || path[0] != '/') return control_error_answer("frame needs an absolute path");
      if (auto done = render_frame(path); !done) return control_error_answer(done.error());
      return compact(json{{"ok", true}});
    }
    if (op == "status") {
      const auto id = id_from_hex(request.value("lifecycle", ""));
      if (!id) return control_error_answer("lifecycle must be 32 hexadecimal digits");
      const LifecycleReport r = target.automation.lifecycle_status(*id);
      // Indexed by LifecycleReport::Kind, whose four values run from Nothing to Failed in this
      // order.
      static const char* kinds[] = {"nothing", "running", "succeeded", "failed"};
      return compact(json{{"ok", true}, {"state", kinds[r.kind]}, {"text", r.text}});
    }
  } catch (const json::exception& e) {
    return control_error_answer(std::string("bad request: ") + e.what());
  }
  // Reached for any op not matched above, including a request with no "op" at all.
  return control_error_answer("unknown op \"" + op + "\"");
}

}  // namespace

ControlAnswer answer_control(AutomationTarget target, persist::Document& document, const app::ActionRegistry& registry,
                             const std::string& line, const FrameRenderer& render_frame) {
  // Parses without exceptions: malformed text gives a discarded value instead of throwing.
  const json request = json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object())
    return {control_error_answer("request is not a JSON object"), true};
  const std::string op = request.value("op", "");
  return {answer(target, document, registry, request, op, render_frame), only_reads(op)};
}

std::string answer_control_request(AutomationTarget target, persist::Document& document,
                                   const app::ActionRegistry& registry, const std::string& line,
                                   const FrameRenderer& render_frame) {
  return answer_control(target, document, registry, line, render_frame).text;
}

}  // namespace vanto_ui
