#pragma once
// A local branch's upstream, worked out from the configuration as
// git_branch_upstream does (branch.<name>.remote and .merge, mapped through
// the remote's fetch refspecs) but without looking the remote up: in libgit2
// 1.5 git_remote_lookup leaks PCRE2 match data for every configuration entry,
// and a load asks for the upstream of every branch.

#include <git2.h>

#include <optional>
#include <string>
#include <vector>

#include "repo/git/git_handles.h"

namespace selvane {

// The full reference name of the upstream of local branch `branch` (its
// short name), from a configuration snapshot; none when it has none.
std::optional<std::string> upstream_ref_name(git_config* config, const std::string& branch);

// The name of the branch on its remote that remote-tracking reference `ref`
// (its full name) copies, as the fetch refspecs of `remotes` write it:
// "refs/remotes/origin/feature/x" gives "feature/x". None when no remote's
// refspec writes it from a branch.
std::optional<std::string> remote_branch_of(git_config* config, const std::vector<std::string>& remotes,
                                            const std::string& ref);

// The upstream reference of a local branch reference (a configuration
// snapshot of `repo` given); null when it has none or it does not exist.
RefPtr upstream_of_branch(git_repository* repo, git_config* config, git_reference* branch);

}  // namespace selvane
