#pragma once
// Selvane's change lists against git's: what `git status --porcelain=v2`
// lists, with `git diff --numstat`'s counts and `git diff`'s patch text for
// every listed change.

#include <string>

namespace selvane::test {

// Loads a snapshot of the checkout at `dir` and fails the test where its
// three lists, their line counts or their parsed diffs differ from git's answer.
void expect_lists_agree(const std::string& dir);

// Everything an operation may change in the checkout at `dir`: status, index,
// HEAD, the shape of recent history, stashes, merge notes and every file.
// Two checkouts built alike and changed alike give equal texts.
std::string checkout_state(const std::string& dir);

// While it lives, commits the git CLI makes carry one fixed date, so that two
// copies of a scenario get the same commit ids whatever second each was built in.
class FixedCommitDates {
 public:
  FixedCommitDates();
  ~FixedCommitDates();
  FixedCommitDates(const FixedCommitDates&) = delete;
  FixedCommitDates& operator=(const FixedCommitDates&) = delete;
};

}  // namespace selvane::test
