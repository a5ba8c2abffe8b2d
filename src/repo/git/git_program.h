#pragma once
// Runs the git program on one repository, for the operations where every
// effect of the user's configuration (hooks, signing, message clean-up,
// identity, filters, sparse checkouts) must be git's own. Arguments go to git
// as they are, never through a shell; the working directory is the top of the
// working tree, and the variables that would point git at another repository
// (GIT_DIR, GIT_INDEX_FILE, ...) are left out of its environment. It runs in
// a session of its own: it cannot wait on a terminal nobody sees, and a
// cancel ends it together with the hook or signer it started.

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "repo/op_error.h"

namespace selvane {

struct GitCall {
  std::vector<std::string> args;                         // after "git"
  std::string input;                                     // its standard input; empty: none
  std::vector<std::pair<std::string, std::string>> env;  // added to its environment
  const std::atomic<bool>* cancel = nullptr;
  // Hears, about ten times a second, what git is busy with (see git_activity.h).
  std::function<void(pid_t)> watch;
};

struct GitOutput {
  int exit_status = 0;
  std::string out;         // standard output
  std::string err;         // standard error (hooks write theirs here too)
  bool truncated = false;  // a very long output lost its middle
  bool success() const { return exit_status == 0; }
  // What git said, for the user: its standard error, then its standard
  // output when that says something too ("nothing to commit" goes there).
  std::string words() const;
};

// Fails only when git could not be run at all (not on PATH: "this operation
// needs the git program, which is not on PATH") or was cancelled ("cancelled
// while <what> was running; git was stopped"). A git that ran and refused is
// a GitOutput with its exit status.
Result<GitOutput> run_git(const std::string& workdir, const GitCall& call, const std::string& what);

// `git rev-parse --local-env-vars`: the variables left out of git's
// environment here, and out of the filter drivers' that Selvane runs.
const std::vector<std::string>& repository_variables();

// A refusal in git's own words: its output as the error text, or, when git
// said nothing, "<what> failed (exit status N)".
OpError git_refusal(const GitOutput& output, const std::string& what);

}  // namespace selvane
