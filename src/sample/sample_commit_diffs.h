#pragma once
// The diffs of the files the sample's commits list, for the History screen's
// commit diff.

#include <optional>
#include <string_view>

#include "repo/diff_model.h"

namespace selvane::sample {

// The diff of `path` in the sample commit `id`; none for a file it does not list.
std::optional<FileDiff> commit_file_diff(std::string_view id, std::string_view path);

}  // namespace selvane::sample
