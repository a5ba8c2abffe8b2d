#pragma once
// A local branch's upstream, worked out from the configuration as
// git_branch_upstream does (branch.<name>.remote and .merge, mapped through
// the remote's fetch refspecs) but without looking the remote up: in libgit2
// 1.5 git_remote_lookup leaks PCRE2 match data for every configuration entry,
// and a load asks for the upstream of every branch.

#include <git2.h>

#include <optional>
#include <string>

namespace selvane {

// The full reference name of the upstream of local branch `branch` (its
// short name), from a configuration snapshot; none when it has none.
std::optional<std::string> upstream_ref_name(git_config* config, const std::string& branch);

}  // namespace selvane
