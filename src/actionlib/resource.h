#pragma once
// Resources and their actions: the tree an application publishes so that
// scripts and assistive tools can find things and act on them.

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vanto_actions {

// A refusal that names its kind ("vanto.invalid_arguments") and says why.
struct Failure {
  std::string message_id;
  std::string text;
  bool operator==(const Failure&) const = default;
};

// An action ready to dispatch: what its payload is, the payload, its category.
struct EncodedAction {
  std::string payload_type;
  std::string payload;
  std::optional<int> category;
};

using Arguments = std::map<std::string, std::string>;

namespace resource {

struct Param {
  std::string key, label, example;
};

struct ActionSpec {
  std::string name;
  std::string title;
  std::optional<std::string> description;
  std::vector<Param> params;
  std::string payload_type;
  std::string payload;  // JSON text
  std::optional<int> category;
  bool destructive = false;
  // Actions with parameters build their payload from the arguments.
  std::function<std::expected<EncodedAction, Failure>(const Arguments&)> encode;

  ActionSpec with_destructive() && {
    destructive = true;
    return std::move(*this);
  }
  // The action as dispatched with these arguments.
  std::expected<EncodedAction, Failure> encoded(const Arguments& args) const;
};

struct Resource {
  std::string id, kind, label;
  std::vector<ActionSpec> actions;
  std::vector<Resource> children;

  // By value, so that `r = std::move(r).with_action(a)` is not a self-move.
  Resource with_action(ActionSpec action) && {
    actions.push_back(std::move(action));
    return std::move(*this);
  }
  Resource with_child(Resource child) && {
    children.push_back(std::move(child));
    return std::move(*this);
  }
  // Depth-first search by id.
  const Resource* find(const std::string& wanted) const;
  const ActionSpec* action(const std::string& name) const;
};

// Checks that an encoded action carries the payload type it should.
std::expected<void, Failure> enforce_operation_type(const EncodedAction& action, const std::string& expected);

const Resource* find_resource(const std::vector<Resource>& roots, const std::string& id);

}  // namespace resource
}  // namespace vanto_actions
