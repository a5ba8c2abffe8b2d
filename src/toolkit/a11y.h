#pragma once
// Accessibility nodes: what automation and assistive tools see of a frame.

#include <string>
#include <vector>

#include "toolkit/geometry.h"

namespace vanto_ui::a11y {

enum class Role { Window, Button, Tab, TextInput, StaticText, ListItem, Group };

struct AccessNode {
  std::string id;
  Role role = Role::Group;
  std::string name;
  std::string description;
  bool selected = false;
  Rect rect;
  std::vector<AccessNode> children;

  AccessNode with_children(std::vector<AccessNode> nodes) && {
    children = std::move(nodes);
    return std::move(*this);
  }
  // Depth-first search by id.
  const AccessNode* find(const std::string& wanted) const {
    if (id == wanted) return this;
    for (const auto& c : children)
      if (const AccessNode* n = c.find(wanted)) return n;
    return nullptr;
  }
};

// What automation asks of an element.
enum class ActionKind { Press, Focus, SetValue, Default };
struct Action {
  ActionKind kind = ActionKind::Press;
  std::string value;  // for SetValue
};

}  // namespace vanto_ui::a11y
