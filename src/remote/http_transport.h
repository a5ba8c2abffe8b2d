#pragma once
// The built-in smart HTTP(S) transport: stateless requests through the
// blocking client, Basic authentication from the credential helpers, a
// deadline per operation (remote/time_limits.h) and size limits both ways.

#include <git2.h>

namespace selvane::remote {

// libgit2's transport callback for "http" and "https".
int http_transport_factory(git_transport** out, git_remote* owner, void* param);

}  // namespace selvane::remote
