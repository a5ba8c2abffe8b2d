#pragma once
// Typed operations from automation: checked against the snapshot and the
// application state, then run through the same wrappers as the window.

#include <optional>
#include <string>
#include <string_view>

#include "app/selvane_app.h"

namespace selvane::app {

struct DispatchResult {
  enum Kind { NotHandled, Handled, Failed } kind = NotHandled;
  std::string message;
  static DispatchResult handled() { return {Handled, {}}; }
  static DispatchResult failed(std::string m) { return {Failed, std::move(m)}; }
  bool operator==(const DispatchResult&) const = default;
};

// Category: 1 a change of the repository, 2 navigation.
DispatchResult dispatch_operation(SelvaneApp& app, int category, std::string_view action_name,
                                  std::string_view payload);
// As dispatch_operation, except that Fetch, Pull and Push of category 1 start
// a remote operation whose completion the host tracks under `action_id`.
DispatchResult dispatch_with_lifecycle(SelvaneApp& app, int category, std::string_view action_name,
                                       std::string_view payload, const std::optional<ActionId>& action_id);

}  // namespace selvane::app
