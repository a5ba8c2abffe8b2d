#pragma once
// Reads what push_plan.h decides from: HEAD and the configuration of one
// repository, as git reads them for a push.

#include <git2.h>

#include <optional>
#include <string>

#include "remote/push_plan.h"
#include "repo/op_error.h"

namespace selvane::remote {

Result<PushSettings> read_push_settings(git_repository* repo, const std::optional<std::string>& named_remote);

}  // namespace selvane::remote
