#pragma once
// Fetch, fast-forward pull and push, as they run on the remote worker thread.
// Each opens its own repository handle.

#include <git2.h>

#include <optional>
#include <string>

#include "remote/remote_kind.h"
#include "repo/op_error.h"

namespace selvane::remote {

Status run_fetch(const std::string& path, const std::optional<std::string>& remote);
Status run_pull(const std::string& path, const std::optional<std::string>& remote);
Status run_push(const std::string& path, const std::optional<std::string>& remote);

// The named remote, or without a name "origin" when it exists, else the first.
Result<std::string> choose_remote(git_repository* repo, const std::optional<std::string>& name);

}  // namespace selvane::remote
