/*
 * Lists an application's published resources as JSON and invokes their actions. invoke finds the
 * resource and action, encodes the arguments, then dispatches through a transport from
 * transport_for. In that transport each registered typed kind decodes its payload and applies it
 * to the document, while any other payload type falls through to the application's
 * dispatch_with_lifecycle under a fresh id. With wait, invoke then polls lifecycle_status for that
 * id. Window gestures go through the same transport with a default id and a context enriched by
 * the document.
 */
#include "automation/action_host.h"

#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "actionlib/executor.h"
#include "toolkit/shown_text.h"

namespace vanto_ui::action_host {

using nlohmann::json;
using vanto_actions::Outcome;

namespace {

// A payload that parses as JSON is embedded as its value; one that does not is embedded as a JSON
// string, so the listing always serialises.
json payload_value(const std::string& payload) {
  json v = json::parse(payload, nullptr, /*allow_exceptions=*/false);
  return v.is_discarded() ? json(payload) : v;
}

// Bytes 0 to 7 carry the steady clock's tick count and bytes 8 to 15 a counter kept across calls,
// so two ids made in the same tick still differ; e.g. the first call puts 1 in byte 8 and zeros in
// bytes 9 to 15.
vanto_actions::ActionId fresh_id() {
  static uint64_t counter = 0;
  vanto_actions::ActionId id{};
  const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const uint64_t n = ++counter;
  for (int i = 0; i < 8; ++i) {
    id[static_cast<size_t>(i)] = static_cast<uint8_t>(now >> (8 * i));
    id[static_cast<size_t>(i) + 8] = static_cast<uint8_t>(n >> (8 * i));
  }
  return id;
}

// The transport captures automation, document and registry by reference, so it must not outlive
// them; both callers use it only within their own call.
vanto_actions::executor::LocalTransport transport_for(Automatable& automation, persist::Document& document,
                                                      const app::ActionRegistry& registry,
                                                      const vanto_actions::ActionId& id) {
  vanto_actions::executor::LocalTransport transport;
  transport.fallback([&automation, id](const vanto_actions::EncodedAction& a, const auto&) {
    return automation.dispatch_with_lifecycle(a, id);
  });
  for (const std::string& kind : registry.kinds()) {
    transport.route(kind, [&registry, &document, kind](const vanto_actions::EncodedAction& a, const auto&) {
      auto decoded = registry.decode(kind, a.payload);
      // A decode failure is tagged vanto.decode_failed, which sets it apart from a failure of
      // apply.
      if (!decoded) return Outcome::failed(decoded.error(), "vanto.decode_failed");
      if (auto applied = (*decoded)->apply(document); !applied) return Outcome::failed(applied.error());
      return Outcome::handled();
    });
  }
  return transport;
}

}  // namespace

json resources_json(const std::vector<vanto_actions::resource::Resource>& roots) {
  json out = json::array();
  for (const auto& r : roots) {
    json actions = json::array();
    for (const auto& a : r.actions) {
      json params = json::array();
      for (const auto& p : a.params) params.push_back({{"key", p.key}, {"label", p.label}, {"example", p.example}});
      actions.push_back({{"name", a.name},
                         {"title", a.title},
                         {"description", a.description ? json(*a.description) : json(nullptr)},
                         {"params", params},
                         {"payload_type", a.payload_type},
                         {"payload", payload_value(a.payload)},
                         {"category", a.category ? json(*a.category) : json(nullptr)},
                         {"destructive", a.destructive}});
    }
    // Children go through the same function, so the JSON nests exactly as the resource tree does.
    out.push_back({{"id", r.id},
                   {"kind", r.kind},
                   {"label", r.label},
                   {"actions", actions},
                   {"children", resources_json(r.children)}});
  }
  return out;
}

std::string resources_listing(const std::vector<vanto_actions::resource::Resource>& roots) {
  return resources_json(roots).dump(2);
}

InvokeResult invoke(AutomationTarget target, persist::Document& document, const app::ActionRegistry& registry,
                    const std::string& resource_id, const std::string& action_name,
                    const vanto_actions::Arguments& args, bool wait, vanto_actions::ActionId* used_id) {
  const auto roots = target.automation.resources(document);
  const auto* resource = vanto_actions::resource::find_resource(roots, resource_id);
  if (resource == nullptr) return {InvokeResult::Unknown, "no resource " + resource_id};
  const auto* action = resource->action(action_name);
  if (action == nullptr) return {InvokeResult::Unknown, "resource " + resource_id + " has no action " + action_name};
  auto encoded = action->encoded(args);
  if (!encoded) return {InvokeResult::Failed, encoded.error().text};
  // The id is handed out through used_id before dispatch, so a caller that does not wait can still
  // poll the operation later.
  const auto id = fresh_id();
  if (used_id != nullptr) *used_id = id;
  const auto transport = transport_for(target.automation, document, registry, id);
  const Outcome outcome = vanto_actions::executor::dispatch_by(transport, *encoded);
  // NotHandled: no route claimed the payload type and the application's fallback did not handle it
  // either.
  if (outcome.kind == Outcome::NotHandled) return {InvokeResult::Failed, "nobody handles " + encoded->payload_type};
  if (outcome.kind == Outcome::Failed) return {InvokeResult::Failed, outcome.failure.text};
  // Without wait, a handled dispatch is Ok even while the operation it started is still running.
  if (!wait) return {};
  // A tracked operation reports running, then how it ended.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  bool tracked = false;
  while (std::chrono::steady_clock::now() < deadline) {
    const LifecycleReport report = target.automation.lifecycle_status(id);
    if (report.kind == LifecycleReport::Running) tracked = true;
    if (report.kind == LifecycleReport::Succeeded) return {};
    if (report.kind == LifecycleReport::Failed) return {InvokeResult::Failed, report.text};
    // Nothing before any Running means the id was never tracked, so the dispatch alone is the
    // result; Nothing after Running only means no new report, and polling goes on every 20 ms
    // until the ten-minute deadline.
    if (report.kind == LifecycleReport::Nothing && !tracked) return {};  // not a tracked operation
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {InvokeResult::Failed, "the operation did not finish in time"};
}

void dispatch_typed_gesture(Automatable& automation, persist::Document& document, const app::ActionRegistry& registry,
                            const std::string& payload_type, const std::string& payload,
                            const vanto_actions::context::ActionContext& context) {
  // Gestures are not tracked, so a default id is passed and no lifecycle is polled.
  const auto transport = transport_for(automation, document, registry, vanto_actions::ActionId{});
  const auto outcome = vanto_actions::executor::dispatch_by_with_context(
      transport, {payload_type, payload, std::nullopt}, context.enriched_by("document"));
  if (outcome.kind != Outcome::Handled)
    std::cerr << "action dispatch failed: " << terminal_text(outcome.failure.text) << "\n";
}

}  // namespace vanto_ui::action_host
