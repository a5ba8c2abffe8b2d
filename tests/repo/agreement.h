#pragma once
// Selvane's change lists against git's: what `git status --porcelain=v2`
// lists, with `git diff --numstat`'s counts and `git diff`'s patch text for
// every listed change.

#include <string>

namespace selvane::test {

// Loads a snapshot of the checkout at `dir` and fails the test where its
// three lists, their line counts or their parsed diffs differ from git's answer.
void expect_lists_agree(const std::string& dir);

}  // namespace selvane::test
