#pragma once
// The pre-push hook, run by Selvane because the push runs on Selvane's own
// transports: found where git finds it (core.hooksPath, else the common git
// directory's hooks/), and run as git 2.39 runs it (githooks(5)): arguments
// the remote's name and its URL as configured, one line per ref on standard
// input, the top of the working tree as the working directory, git's
// additions to the environment. A hook that exits non-zero stops the push
// before any object is sent.

#include <git2.h>

#include <optional>
#include <string>

#include "repo/op_error.h"

namespace selvane::remote {

// The line git writes for one ref: "<local ref> SP <local oid> SP <remote ref>
// SP <remote oid> LF"; a deletion has "(delete)" and zeros on the local side,
// a new ref zeros on the remote side.
std::string pre_push_line(const std::string& local_ref, const std::string& local_oid, const std::string& remote_ref,
                          const std::string& remote_oid);

// The hook as git names it to itself ($0): relative to the top of the working
// tree where git's own path is; none when there is no executable hook (git
// skips one that is not executable).
std::optional<std::string> find_pre_push_hook(git_repository* repo);

// Runs the hook with `input` (pre_push_line's). Ok when there is none or it
// exits 0; otherwise git's refusal: everything the hook wrote (both streams,
// in order) and "error: failed to push some refs to '<url>'". Runs without a
// time limit until it ends or the remote worker is cancelled.
Status run_pre_push_hook(git_repository* repo, const std::string& remote_name, const std::string& url,
                         const std::string& input);

}  // namespace selvane::remote
