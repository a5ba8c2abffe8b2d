/*
 * Registers the HTTP(S) and SSH transport factories with libgit2 once per process and keeps the
 * configuration a network operation runs under in a per-thread slot. TransportContextScope saves
 * and restores that slot, so scopes nest, and current_configuration gives transports a snapshot of
 * whatever configuration is in scope.
 */
#include "remote/transport_seam.h"

#include <git2/sys/transport.h>

#include <mutex>

#include "remote/http_transport.h"
#include "remote/ssh_transport.h"

namespace selvane::remote {
namespace {
thread_local git_config* t_configuration = nullptr;
}  // namespace

const RegistrationOutcome& ensure_transports_registered() {
  static RegistrationOutcome outcome;
  static std::once_flag once;
  // call_once makes concurrent first callers wait, so all of them read one finished outcome.
  std::call_once(once, [] {
    ensure_libgit2();
    // libgit2 searches these before its own transports; scp-like addresses
    // (host:path) go to whatever is registered for "ssh".
    const std::pair<const char*, git_transport_cb> table[] = {{"http", http_transport_factory},
                                                              {"https", http_transport_factory},
                                                              {"ssh", ssh_transport_factory},
                                                              {"git+ssh", ssh_transport_factory},
                                                              {"ssh+git", ssh_transport_factory}};
    for (const auto& [scheme, factory] : table) {
      // Stops at the first scheme that fails; the ones registered before it stay registered. The
      // message is libgit2's when it has one.
      if (git_transport_register(scheme, factory, nullptr) < 0) {
        const git_error* e = git_error_last();
        outcome = {false, e && e->message ? e->message : std::string("cannot register the ") + scheme + " transport"};
        return;
      }
    }
  });
  return outcome;
}

// Keeping the outer scope's configuration lets an inner scope end without leaving the slot empty.
TransportContextScope::TransportContextScope(git_config* config) : previous_(t_configuration) {
  t_configuration = config;
}
TransportContextScope::~TransportContextScope() { t_configuration = previous_; }

std::expected<ConfigPtr, std::string> TransportContext::current_configuration() {
  if (t_configuration == nullptr) return std::unexpected("network operation has no repository context");
  git_config* snap = nullptr;
  // A snapshot gives the transport a read-only view that changes to the live configuration during
  // the operation do not reach.
  if (git_config_snapshot(&snap, t_configuration) != 0) return std::unexpected("cannot read the Git configuration");
  return ConfigPtr(snap);
}

}  // namespace selvane::remote
