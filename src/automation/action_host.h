#pragma once
// The action host: lists an application's resources and invokes their actions
// exactly as automation does, from the command line or a control socket.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "automation/automatable.h"
#include "toolkit/app.h"

namespace vanto_ui::action_host {

nlohmann::json resources_json(const std::vector<vanto_actions::resource::Resource>& roots);
// The same as indented JSON text, for people (--list-resources).
std::string resources_listing(const std::vector<vanto_actions::resource::Resource>& roots);

struct InvokeResult {
  enum Kind { Ok, Failed, Unknown } kind = Ok;
  std::string text;
};

// Finds the action, encodes it with `args`, routes it (a registered typed
// action applies itself to the document; anything else goes to the
// application) and, with `wait`, polls a tracked operation until it reports.
InvokeResult invoke(AutomationTarget target, persist::Document& document, const app::ActionRegistry& registry,
                    const std::string& resource_id, const std::string& action_name,
                    const vanto_actions::Arguments& args, bool wait, vanto_actions::ActionId* used_id = nullptr);

// Dispatches a typed action made by a window gesture; a failure is only logged.
void dispatch_typed_gesture(Automatable& automation, persist::Document& document, const app::ActionRegistry& registry,
                            const std::string& payload_type, const std::string& payload,
                            const vanto_actions::context::ActionContext& context);

}  // namespace vanto_ui::action_host
