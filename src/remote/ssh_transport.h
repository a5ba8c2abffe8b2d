#pragma once
// The built-in SSH transport: host keys checked against ~/.ssh/known_hosts,
// authentication through the SSH agent only, git-upload-pack or
// git-receive-pack in an exec channel, every blocking step time-limited.

#include <git2.h>

namespace selvane::remote {

// libgit2's transport callback for "ssh", "git+ssh" and "ssh+git".
int ssh_transport_factory(git_transport** out, git_remote* owner, void* param);

}  // namespace selvane::remote
