#pragma once
// The command line's "stage everything and commit" (--stage-commit): what the
// window's Stage all and Commit do, for scripts that need no window.

#include <expected>
#include <string>

namespace selvane::app {

// Stages every change in the repository at or above `root` and commits it
// with `message`; returns the new commit's short id, or what failed and why
// in one line ("could not stage changes: …", "could not create commit: …").
std::expected<std::string, std::string> stage_all_and_commit(const std::string& root, const std::string& message);

}  // namespace selvane::app
