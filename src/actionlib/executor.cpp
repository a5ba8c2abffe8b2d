/*
 * Sends an encoded action to the handler routed for its exact payload type, or else to the
 * fallback; the two dispatch helpers differ only in whether a context is passed.
 */
#include "actionlib/executor.h"

namespace vanto_actions::executor {

Outcome LocalTransport::send(const EncodedAction& action, const std::optional<context::ActionContext>& context) const {
  if (auto it = routes_.find(action.payload_type); it != routes_.end()) return it->second(action, context);
  if (fallback_) return fallback_(action, context);
  // With neither a route nor a fallback, the result is a default Outcome, which is NotHandled.
  return {};
}

Outcome dispatch_by(const LocalTransport& transport, const EncodedAction& action) {
  return transport.send(action, std::nullopt);
}

Outcome dispatch_by_with_context(const LocalTransport& transport, const EncodedAction& action,
                                 const context::ActionContext& context) {
  return transport.send(action, context);
}

}  // namespace vanto_actions::executor
