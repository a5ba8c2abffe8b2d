#pragma once
// The built-in sample repository: a fixed snapshot of a small renderer project
// that shows every screen without a repository on disk.

#include "repo/snapshot.h"

namespace selvane::sample {

// A fresh, independent value on every call.
RepoSnapshot sample_snapshot();

// The sample's configured identity (author A).
inline constexpr const char* kUserName = "Mara Lindqvist";
inline constexpr const char* kUserEmail = "mara@lindqvist.dev";

}  // namespace selvane::sample
