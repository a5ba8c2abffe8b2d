/*
 * Encodes actions, searches the resource tree by id in pre-order, and checks payload types,
 * reporting a mismatch as an invalid_arguments failure.
 */
#include "actionlib/resource.h"

namespace vanto_actions::resource {

std::expected<EncodedAction, Failure> ActionSpec::encoded(const Arguments& args) const {
  // An encode closure takes precedence and receives the arguments; without one, the arguments are
  // ignored and the fixed payload is returned.
  if (encode) return encode(args);
  return EncodedAction{payload_type, payload, category};
}

const Resource* Resource::find(const std::string& wanted) const {
  // The node is checked before its children, so when ids repeat, the first match in pre-order
  // wins.
  if (id == wanted) return this;
  for (const auto& c : children)
    if (const Resource* r = c.find(wanted)) return r;
  return nullptr;
}

const ActionSpec* Resource::action(const std::string& wanted) const {
  for (const auto& a : actions)
    if (a.name == wanted) return &a;
  return nullptr;
}

std::expected<void, Failure> enforce_operation_type(const EncodedAction& action, const std::string& expected) {
  if (action.payload_type == expected) return {};
  return std::unexpected(
      Failure{"vanto.invalid_arguments", "expected a " + expected + " payload, got " + action.payload_type});
}

const Resource* find_resource(const std::vector<Resource>& roots, const std::string& id) {
  for (const auto& r : roots)
    if (const Resource* found = r.find(id)) return found;
  return nullptr;
}

}  // namespace vanto_actions::resource
