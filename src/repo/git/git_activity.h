#pragma once
// What a running git program is busy with, told from the programs it has
// started: a hook ("running pre-commit hook") or a signer ("signing the
// commit").
// Read from /proc without touching git's environment, so hooks see exactly
// what git gives them.

#include <sys/types.h>

#include <string>

namespace selvane {

// Empty while git is busy with itself.
std::string git_activity(pid_t git);

}  // namespace selvane
