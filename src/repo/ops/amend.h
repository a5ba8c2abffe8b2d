#pragma once
// Replacing the last commit with `git commit --amend`: the index as the new
// tree, a new message, the old commit's parents and author, a new committer,
// and "commit (amend)" in HEAD's reflog, with the repository's hooks and
// signing as git runs them.

#include <optional>
#include <string>

#include "repo/op_error.h"
#include "repo/ops/commit_run.h"

namespace selvane {

// The commit an amend would replace.
struct AmendTarget {
  std::string id;       // full id
  std::string message;  // as stored, trailing line feeds dropped
  // A remote-tracking branch ("origin/main") the commit is already on (the
  // upstream when it is one of them): amending then rewrites a commit others
  // may have.
  std::optional<std::string> pushed_to;
};

// Refuses what must not be amended: no commit yet, a merge commit, a merge
// or cherry-pick in progress (their notes would be lost or folded in).
Result<AmendTarget> amend_target(const std::string& root);

enum class PushedCommit { Refuse, Rewrite };

// Replaces HEAD's commit, which must still be `shown_id` (the one whose
// message the user edited); a commit already on a remote-tracking branch is rewritten
// only with PushedCommit::Rewrite. The message is cleaned as `git commit -F`
// cleans it. Returns the first 7 characters of the new commit's id.
Result<std::string> amend_commit(const std::string& root, const std::string& message, const std::string& shown_id,
                                 PushedCommit pushed, const CommitRun& run = {});

}  // namespace selvane
