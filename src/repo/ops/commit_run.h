#pragma once
// How a commit or an amend runs. Both go through `git commit`, so that the
// repository's hooks, signing, message clean-up (commit.cleanup) and
// identity rules are git's own, byte for byte.

#include <atomic>
#include <functional>
#include <string>

namespace selvane {

struct CommitRun {
  // As `git commit --no-verify`: the pre-commit and commit-msg hooks are
  // not run. Only ever on the user's explicit choice.
  bool skip_hooks = false;
  // Turning true stops git and the hook or signer it is waiting for;
  // nothing is committed then.
  const std::atomic<bool>* cancel = nullptr;
  // Hears what git is busy with while it runs ("running pre-commit hook",
  // "signing the commit"; empty for git itself), on the committing thread.
  std::function<void(const std::string&)> activity;
};

}  // namespace selvane
