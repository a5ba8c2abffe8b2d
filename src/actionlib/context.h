#pragma once
// Who an action comes from, in words a log or an undo list can show.

#include <string>
#include <string_view>

namespace vanto_actions::context {

struct ActionContext {
  std::string app_id;
  std::string app_name;
  std::string label;
  std::string state;  // what the application's state looked like, when known

  ActionContext enriched_by(std::string state_text) const {
    ActionContext c = *this;
    c.state = std::move(state_text);
    return c;
  }
};

// "SetDiffLayout" -> "Set diff layout", "show_history" -> "Show history".
std::string humanize_identifier(std::string_view identifier);

}  // namespace vanto_actions::context
