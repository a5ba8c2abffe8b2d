// Pull against `git pull`: Selvane fetches, then the fast-forward is git's.
// Twin checkouts behind their origin: Selvane pulls one, `git pull --ff-only`
// the other; both must end alike (HEAD, files, the reflog entry, the
// post-merge hook's log), and where git refuses, Selvane refuses with git's
// words and moves nothing.
#include <gtest/gtest.h>

#include "push_twins.h"
#include "remote/remote_ops.h"

using namespace selvane;
using test::PushScenario;

namespace {

// w one commit behind origin/main, which adds f.txt; the hooks log their arguments.
const std::string kBehind =
    "git remote set-url origin \"$(cd .. && pwd)/origin.git\" && echo f > f.txt && git add f.txt && git commit -q -m f "
    "&& git push -q origin main 2>/dev/null && "
    "git reset -q --hard HEAD~1 && for h in post-merge post-checkout; do printf '#!/bin/sh\\necho \"%s $*\" >> "
    ".git/hook.log\\n' $h > .git/hooks/$h && chmod +x .git/hooks/$h; done";

struct Row {
  const char* name;
  std::string setup;    // after kBehind, in w
  std::string refusal;  // empty: both succeed; else in Selvane's words, as git says it
};

const Row kRows[] = {
    {"fast-forward", "true", ""},
    {"up to date", "git merge -q --ff-only origin/main", ""},
    {"an untracked file in the way", "echo mine > f.txt",
     "The following untracked working tree files would be overwritten by merge:\n\tf.txt"},
    {"diverged", "git commit -q --allow-empty -m mine", "Not possible to fast-forward, aborting."},
};

std::string state(const PushScenario& s) {
  return s
      .in_w(
          "git rev-parse HEAD && git reflog -1 --format=%gs main && git status --porcelain "
          "--untracked-files=all && cat f.txt 2>/dev/null; cat .git/hook.log 2>/dev/null; true")
      .out;
}

class PullAgreement : public ::testing::TestWithParam<size_t> {};

TEST_P(PullAgreement, SameAsGitPull) {
  const Row& row = kRows[GetParam()];
  PushScenario mine(kBehind + " && " + row.setup), theirs(kBehind + " && " + row.setup);
  const std::string before = state(mine);
  const Status pulled = remote::run_pull(mine.w, std::nullopt);
  const auto git = theirs.in_w("git pull -q --ff-only 2>&1");
  if (row.refusal.empty()) {
    ASSERT_TRUE(pulled) << pulled.error().full_text();
    ASSERT_EQ(git.status, 0) << git.out;
  } else {
    ASSERT_FALSE(pulled);
    EXPECT_NE(pulled.error().full_text().find(row.refusal), std::string::npos) << pulled.error().full_text();
    EXPECT_NE(git.out.find(row.refusal), std::string::npos) << git.out;
    EXPECT_EQ(state(mine), before);
  }
  // `git pull -q --ff-only` names its options in the reflog; plain `git pull` writes "pull: Fast-forward".
  std::string expected = state(theirs);
  for (size_t at; (at = expected.find("pull -q --ff-only:")) != std::string::npos;) expected.replace(at, 18, "pull:");
  EXPECT_EQ(state(mine), expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, PullAgreement, ::testing::Range<size_t>(0, std::size(kRows)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return test::param_name(kRows[info.param].name);
                         });

}  // namespace
