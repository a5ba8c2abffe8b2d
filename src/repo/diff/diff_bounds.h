#pragma once
// What every diff the views show is read with: its size bound (shown_sizes.h),
// its options and a literal path limit.

#include <git2.h>

#include <span>
#include <string>
#include <vector>

#include "repo/diff/shown_sizes.h"

namespace selvane {

// Three lines of context, files past `largest` left unread.
inline git_diff_options shown_diff_options(git_off_t largest = kLargestShownFile) {
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.context_lines = 3;
  opts.max_size = largest;
  return opts;
}

// Literal paths (no glob) for a diff's options; empty for the whole tree.
// Keeps pointers into `only`, which must outlive the diff call.
struct PathLimit {
  std::vector<char*> paths;
  explicit PathLimit(std::span<const std::string> only) {
    for (const auto& p : only) paths.push_back(const_cast<char*>(p.c_str()));
  }
  void apply(git_diff_options& opts) {
    if (paths.empty()) return;
    opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    opts.pathspec = {paths.data(), paths.size()};
  }
};

}  // namespace selvane
