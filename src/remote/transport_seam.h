#pragma once
// Registration of Selvane's own transports with libgit2, once per process,
// and the repository context a network operation gives them: the
// repository's configuration, in a per-thread slot, for the operation's
// lifetime.

#include <git2.h>

#include <expected>
#include <string>

#include "repo/git_handles.h"

namespace selvane::remote {

struct RegistrationOutcome {
  bool ok = true;
  std::string message;  // why registration failed
};

// Registers the transports on first use; later calls return the same outcome.
const RegistrationOutcome& ensure_transports_registered();

// Puts `config` into this thread's slot until the scope ends, then restores
// what was there before.
class TransportScope {
 public:
  explicit TransportScope(git_config* config);
  ~TransportScope();
  TransportScope(const TransportScope&) = delete;
  TransportScope& operator=(const TransportScope&) = delete;

 private:
  git_config* previous_;
};

// A read-only snapshot of the configuration in scope, or "network operation
// has no repository context".
std::expected<ConfigPtr, std::string> current_configuration_snapshot();

}  // namespace selvane::remote
