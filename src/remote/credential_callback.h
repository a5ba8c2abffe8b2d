#pragma once
// The credentials callback that fetch and push give libgit2. Selvane's SSH and
// HTTPS transports authenticate by themselves and never call it; only
// libgit2's built-in transports could.

#include <git2.h>

namespace selvane::remote {

// Which credential methods this operation has already offered to libgit2:
// each is offered once, in the order of `credentials` below.
struct CredentialState {
  git_config* config = nullptr;  // the repository's configuration
  bool tried_userpass = false, tried_ssh_key = false, tried_username = false, tried_default = false;
};

// libgit2's git_credential_acquire_cb with a CredentialState as payload: the
// credential helpers' user name and password, then an agent key for the URL's
// user, then a user name alone, then the default credentials.
int credentials(git_credential** out, const char* url, const char* username_from_url, unsigned int allowed,
                void* payload);

}  // namespace selvane::remote
