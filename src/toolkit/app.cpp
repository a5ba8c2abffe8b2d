/*
 * Looks up a decoder by payload type and runs it, prefixing either failure with the type so the
 * caller sees which kind failed.
 */
#include "toolkit/app.h"

namespace vanto_ui::app {

std::expected<std::unique_ptr<TypedAction>, std::string> ActionRegistry::decode(const std::string& payload_type,
                                                                                std::string_view payload) const {
  auto it = decoders_.find(payload_type);
  if (it == decoders_.end()) return std::unexpected("no decoder registered for " + payload_type);
  auto decoded = it->second(payload);
  // A decoder's own message is kept after the prefix, so both the type and its reason reach the
  // caller.
  if (!decoded) return std::unexpected("cannot decode " + payload_type + " payload: " + decoded.error());
  return decoded;
}

}  // namespace vanto_ui::app
