#pragma once
// Internal to repo/ops: code outside it uses local_ops.h and amend.h.
// Committing through the git program: the message goes in on standard input
// (`git commit -F -`), so git cleans it as it cleans a message file and
// hands it to the hooks the same way.

#include <git2.h>

#include <string>
#include <vector>

#include "repo/op_error.h"
#include "repo/ops/commit_run.h"

namespace selvane {

// Runs `git commit -q -F - <extra>` in `repo`'s working tree. Returns the
// first 7 characters of HEAD's commit afterwards; git's refusal (a hook's
// output, a signer's complaint, "nothing to commit") in its own words.
Result<std::string> commit_with_git(git_repository* repo, const std::string& message,
                                    const std::vector<std::string>& extra, const CommitRun& run);

}  // namespace selvane
