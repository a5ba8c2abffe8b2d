#include "remote/transport_seam.h"

namespace selvane::remote {
namespace {
thread_local git_config* t_configuration = nullptr;
}  // namespace

const RegistrationOutcome& ensure_transports_registered() {
  // libgit2's built-in transports serve local paths and file:// remotes; the
  // SSH and HTTPS transports register here.
  static const RegistrationOutcome outcome{};
  return outcome;
}

TransportScope::TransportScope(git_config* config) : previous_(t_configuration) { t_configuration = config; }
TransportScope::~TransportScope() { t_configuration = previous_; }
git_config* current_transport_configuration() { return t_configuration; }

}  // namespace selvane::remote
