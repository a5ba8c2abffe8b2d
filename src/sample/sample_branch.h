#pragma once
// The sample with another of its branches checked out: the screens that need
// a last commit that is not a merge (amending) show it on a feature branch.

#include <string_view>

#include "repo/snapshot.h"

namespace selvane::sample {

// Moves HEAD to the local branch `branch` of the sample: its label, the
// header's branch name and the branch list's mark. Unknown names change nothing.
void check_out(RepoSnapshot& snapshot, std::string_view branch);

}  // namespace selvane::sample
