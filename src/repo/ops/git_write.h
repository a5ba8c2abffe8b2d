#pragma once
// Internal to repo/ops: the writes of whole files into the index and the
// working tree (stage, unstage, discard, check out, stash) go to the git
// program, so that sparse checkouts, filter drivers, working-tree-encoding,
// Git LFS and the checkout hooks are git's own. Selvane's own checks run
// before; what git refuses, it refuses in its own words.

#include <git2.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "repo/git/git_program.h"
#include "repo/op_error.h"
#include "repo/ops/run_watch.h"

namespace selvane {

// A path for git's pathspec arguments, taken as it is: "*.txt" is one file.
std::string literal_path(const std::string& path);

// Runs `git <args>` in `repo`'s working tree. A git that exits non-zero
// fails with its own words, whether or not it changed something first (an
// `add -A` in a sparse checkout stages the rest, then refuses the paths
// outside it): the caller's reload shows what it did.
// `watch`: its cancel and who hears what git is busy with.
Result<GitOutput> run_git_write(git_repository* repo, std::vector<std::string> args, const std::string& what,
                                std::vector<std::pair<std::string, std::string>> env = {}, const RunWatch& watch = {});
Status git_write(git_repository* repo, std::vector<std::string> args, const std::string& what,
                 std::vector<std::pair<std::string, std::string>> env = {}, const RunWatch& watch = {});

// A GitCall::watch that tells `activity` what git is busy with whenever
// that changes; empty when `activity` is.
std::function<void(pid_t)> activity_watch(std::function<void(const std::string&)> activity);

}  // namespace selvane
