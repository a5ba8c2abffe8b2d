#pragma once
// Routes an encoded action to whoever handles its payload type.

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "actionlib/context.h"
#include "actionlib/resource.h"

namespace vanto_actions {

using ActionId = std::array<uint8_t, 16>;

struct Outcome {
  enum Kind { NotHandled, Handled, Failed } kind = NotHandled;
  Failure failure;
  static Outcome handled() { return {Handled, {}}; }
  static Outcome failed(std::string text, std::string id = "vanto.action_failed") {
    return {Failed, {std::move(id), std::move(text)}};
  }
};

namespace executor {

// Where encoded actions go: the application's handlers, in this process.
class LocalTransport {
 public:
  using Handler = std::function<Outcome(const EncodedAction&, const std::optional<context::ActionContext>&)>;
  // Payload types with their own handler (typed actions of a registry).
  void route(std::string payload_type, Handler handler) { routes_[std::move(payload_type)] = std::move(handler); }
  // Everything else.
  void fallback(Handler handler) { fallback_ = std::move(handler); }
  Outcome send(const EncodedAction& action, const std::optional<context::ActionContext>& context) const;

 private:
  std::map<std::string, Handler> routes_;
  Handler fallback_;
};

Outcome dispatch_by(const LocalTransport& transport, const EncodedAction& action);
Outcome dispatch_by_with_context(const LocalTransport& transport, const EncodedAction& action,
                                 const context::ActionContext& context);

}  // namespace executor
}  // namespace vanto_actions
