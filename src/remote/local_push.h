#pragma once
// A push to a repository on this machine (a path or a file:// URL) runs the
// receiving repository's own git-receive-pack over pipes, as `git push` does,
// so that its hooks run and its refusals (receive.denyCurrentBranch, a
// pre-receive hook that fails) come back as the remote's answer. libgit2's
// built-in local transport writes the objects and references itself and
// would skip both.

#include <git2.h>

#include <optional>
#include <string>
#include <string_view>

namespace selvane::remote {

// The repository a push URL names on this machine, as git reads it: a
// file:// URL, or a text without "://" that is not the scp-like host:path
// form (a ':' before any '/'). Nothing for a network remote.
std::optional<std::string> local_repository_path(std::string_view url);

// libgit2's git_transport_cb for such a remote: git-receive-pack started from
// the pushing repository's working directory, so that a relative path means
// what it means to git.
int local_receive_pack_transport(git_transport** out, git_remote* owner, void* param);

}  // namespace selvane::remote
