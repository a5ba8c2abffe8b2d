#pragma once
// Where Selvane's own SSH and HTTPS transports plug into the network step.
// Registration happens once per process and its outcome is kept; while a
// network call runs, the repository's configuration is in scope for them.

#include <git2.h>

#include <string>

namespace selvane::remote {

struct RegistrationOutcome {
  bool ok = true;
  std::string message;  // why registration failed
};

// Registers the transports on first use; later calls return the same outcome.
const RegistrationOutcome& ensure_transports_registered();

// Makes `config` the configuration the transports read on this thread for the
// scope's lifetime.
class TransportScope {
 public:
  explicit TransportScope(git_config* config);
  ~TransportScope();
  TransportScope(const TransportScope&) = delete;
  TransportScope& operator=(const TransportScope&) = delete;

 private:
  git_config* previous_;
};

git_config* current_transport_configuration();

}  // namespace selvane::remote
