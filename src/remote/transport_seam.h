#pragma once
// Registration of Selvane's own transports with libgit2, once per process,
// and the repository context a network operation gives them: the
// repository's configuration, in a per-thread slot, for the operation's
// lifetime.

#include <git2.h>

#include <expected>
#include <string>

#include "repo/git/git_handles.h"

namespace selvane::remote {

struct RegistrationOutcome {
  bool ok = true;
  std::string message;  // why registration failed
};

// Registers the transports on first use; later calls return the same outcome.
const RegistrationOutcome& ensure_transports_registered();

// Restores the slot's previous content when it ends.
class TransportContextScope {
 public:
  explicit TransportContextScope(git_config* config);
  ~TransportContextScope();
  TransportContextScope(const TransportContextScope&) = delete;
  TransportContextScope& operator=(const TransportContextScope&) = delete;

 private:
  git_config* previous_;
};

// The per-thread repository context of a network operation.
struct TransportContext {
  // Puts `config` into this thread's slot for the scope's lifetime.
  [[nodiscard]] static TransportContextScope enter(git_config* config) { return TransportContextScope(config); }
  // A read-only snapshot of the configuration in scope, or "network operation
  // has no repository context".
  static std::expected<ConfigPtr, std::string> current_configuration();
};

}  // namespace selvane::remote
