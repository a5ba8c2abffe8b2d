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
  // The message is what the user made of commit.template, as in `git
  // commit` with its editor: git cleans it as an edited message
  // (commit.cleanup, by default dropping comment lines) and refuses it left
  // unedited. Otherwise it is taken as given, as `git commit -F` takes it.
  bool edited_template = false;
  // Turning true stops git and the hook or signer it is waiting for;
  // nothing is committed then.
  const std::atomic<bool>* cancel = nullptr;
  // Hears what git is busy with while it runs ("running pre-commit hook",
  // "signing the commit"; empty for git itself), on the committing thread.
  std::function<void(const std::string&)> activity;
};

}  // namespace selvane
