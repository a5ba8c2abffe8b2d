// Amending the last commit against `git commit --amend`. Each row builds the
// same repository twice; Selvane amends one copy the way the window does
// (the message it loaded, or a new one), git amends the other. Both must end
// with the same tree, parents, author and message, the configured committer,
// the same reflog entries and the same index and files; a refused row must
// leave its copy exactly as it was.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "agreement.h"
#include "fixture.h"
#include "repo/ops/amend.h"

using namespace selvane;
using test::sh_quote;
using test::TestRepo;
using test::trimmed;

namespace {

// Commits made by someone else: amending keeps this author and replaces
// this committer with the configured identity (Ada Lovelace).
const std::string kOthers =
    "GIT_AUTHOR_NAME='Grace Hopper' GIT_AUTHOR_EMAIL=grace@example.com "
    "GIT_COMMITTER_NAME='Old Committer' GIT_COMMITTER_EMAIL=old@example.com ";

const std::string kTwoCommits = "echo one > f.txt && git add f.txt && " + kOthers +
                                "git commit -qm first && echo two >> f.txt && echo g > g.txt && git add -A && " +
                                kOthers + "git commit -qm 'second' -m 'with a body'";
const std::string kPushed = kTwoCommits +
                            " && git init -q --bare .git/origin.git && git remote add origin .git/origin.git && "
                            "git push -qu origin main 2>/dev/null";
// Pushed to a branch of another name, with no upstream set for main.
const std::string kPushedElsewhere =
    kTwoCommits +
    " && git init -q --bare .git/origin.git && git remote add origin .git/origin.git && "
    "git push -q origin main:topic 2>/dev/null";

struct Row {
  const char* name;
  std::string build;                   // sh, in the repository
  std::string git_amend;               // arguments after `git commit --amend -q` (sh)
  std::optional<std::string> message;  // Selvane's message; none: the one it loaded
  PushedCommit pushed = PushedCommit::Refuse;
  std::string refusal = {};  // Selvane refuses with this text
};

const Row kRows[] = {
    {"a new message, nothing staged", kTwoCommits, "-m reworded", "reworded"},
    {"staged changes, message kept", kTwoCommits + " && echo three >> f.txt && git add f.txt", "--no-edit",
     std::nullopt},
    {"staged changes and a message with a body", kTwoCommits + " && git rm -q g.txt", "-m subject -m 'body line'",
     "subject\n\nbody line"},
    {"blank lines and trailing spaces cleaned as -m cleans them", kTwoCommits, "-F .git/message",
     "\n  fix it  \n\n\nmore  \n\n"},
    {"the root commit",
     "echo one > f.txt && git add f.txt && " + kOthers +
         "git commit -qm root && echo x > n.txt && "
         "git add n.txt",
     "--no-edit", std::nullopt},
    {"a detached HEAD", kTwoCommits + " && git checkout -q --detach && echo d >> f.txt && git add f.txt", "-m detached",
     "detached"},
    {"a pushed commit, confirmed", kPushed + " && echo late >> f.txt && git add f.txt", "--no-edit", std::nullopt,
     PushedCommit::Rewrite},
    {"an unpushed commit on a pushed one",
     kPushed + " && echo h > h.txt && git add h.txt && " + kOthers + "git commit -qm third", "-m 'third, reworded'",
     "third, reworded"},
    {"a pushed commit, not confirmed", kPushed, "", "x", PushedCommit::Refuse,
     "the last commit is already on origin/main; amending it rewrites a pushed commit"},
    {"a commit on a remote branch that is no upstream, confirmed", kPushedElsewhere, "-m reworded", "reworded",
     PushedCommit::Rewrite},
    {"a commit on a remote branch that is no upstream, not confirmed", kPushedElsewhere, "", "x", PushedCommit::Refuse,
     "the last commit is already on origin/topic; amending it rewrites a pushed commit"},
    {"a merge commit",
     kTwoCommits + " && git checkout -qb side HEAD~ && echo s > s.txt && git add s.txt && "
                   "git commit -qm side && git checkout -q main && git merge -q --no-ff -m merged side",
     "", std::nullopt, PushedCommit::Refuse, "cannot amend a merge commit"},
    {"a merge in progress",
     kTwoCommits + " && git checkout -qb side HEAD~ && echo s > s.txt && git add s.txt && "
                   "git commit -qm side && git checkout -q main && git merge -q --no-commit --no-ff side >/dev/null",
     "", "x", PushedCommit::Refuse, "you are in the middle of a merge -- cannot amend"},
    {"a cherry-pick in progress",
     kTwoCommits + " && git checkout -qb side HEAD~ && echo s >> f.txt && "
                   "git commit -qam side && git checkout -q main && (git cherry-pick side >/dev/null 2>&1; true)",
     "", "x", PushedCommit::Refuse, "you are in the middle of a cherry-pick -- cannot amend"},
    {"no commit yet", "echo x > f.txt && git add f.txt", "", "x", PushedCommit::Refuse,
     "nothing to amend: the branch has no commit yet"},
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::string shell_in(const TestRepo& repo, const std::string& command) {
  const auto r = test::run_shell("cd " + sh_quote(repo.root()) + " && " + command);
  EXPECT_EQ(r.status, 0) << command;
  return r.out;
}

// The commit object without its committer line, which is the one thing the
// two copies may differ in (git takes the fixed test date, libgit2 the clock).
std::string head_object(const TestRepo& repo) {
  std::string out;
  std::istringstream lines(repo.git("cat-file -p HEAD"));
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("committer ")) out += line + "\n";
  return out;
}

class Amend : public ::testing::TestWithParam<Row> {
  const test::FixedCommitDates dates_;
};

TEST_P(Amend, AsGitCommitAmend) {
  const Row& row = GetParam();
  TestRepo mine, theirs;
  shell_in(mine, row.build);
  shell_in(theirs, row.build);
  if (::testing::Test::HasFailure()) return;
  const std::string before = test::checkout_state(mine.root());
  const std::string head_before = trimmed(mine.try_git("rev-parse -q --verify HEAD").out);

  std::string shown_id = head_before;
  std::string message = row.message.value_or("");
  auto target = amend_target(mine.root());
  if (target) {
    EXPECT_EQ(target->id, head_before);
    if (!row.message) message = target->message;
  }
  const auto result = amend_commit(mine.root(), message, shown_id, row.pushed);

  if (!row.refusal.empty()) {
    ASSERT_FALSE(result) << "Selvane amended";
    EXPECT_EQ(result.error().outermost(), row.refusal);
    EXPECT_EQ(test::checkout_state(mine.root()), before);
    EXPECT_EQ(trimmed(mine.try_git("rev-parse -q --verify HEAD").out), head_before);
    return;
  }
  ASSERT_TRUE(target) << target.error().full_text();
  ASSERT_TRUE(result) << result.error().full_text();
  mine.write(".git/message", message);
  theirs.write(".git/message", message);
  shell_in(theirs, "git commit --amend -q " + row.git_amend);
  EXPECT_EQ(result.value(), trimmed(mine.git("rev-parse --short=7 HEAD")));
  EXPECT_EQ(head_object(mine), head_object(theirs));
  for (const TestRepo* r : {&mine, &theirs})
    EXPECT_EQ(r->git("log -1 --format='%cn <%ce>'"), "Ada Lovelace <ada@example.com>\n");
  EXPECT_EQ(mine.git("reflog -1 --format=%gs HEAD"), theirs.git("reflog -1 --format=%gs HEAD"));
  EXPECT_EQ(mine.git("reflog -2 --format=%gs main"), theirs.git("reflog -2 --format=%gs main"));
  EXPECT_EQ(test::checkout_state(mine.root()), test::checkout_state(theirs.root()));
}

INSTANTIATE_TEST_SUITE_P(Rows, Amend, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return test::param_name(info.param.name); });

TEST(AmendShown, ACommitMadeSinceTheMessageWasLoadedIsNotReplaced) {
  TestRepo repo;
  repo.commit_file("f.txt", "1\n", "first");
  const auto target = amend_target(repo.root());
  ASSERT_TRUE(target);
  EXPECT_EQ(target->message, "first");
  EXPECT_FALSE(target->pushed_to);
  const std::string newer = repo.commit_file("f.txt", "2\n", "made in a terminal");
  const auto result = amend_commit(repo.root(), "first, reworded", target->id, PushedCommit::Rewrite);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().outermost(), "the last commit changed since it was shown; nothing was done");
  EXPECT_EQ(trimmed(repo.git("rev-parse HEAD")), newer);
}

TEST(AmendShown, ThePushedCommitIsNamedByItsUpstreamElseByAnyRemoteBranch) {
  const struct {
    std::string build;
    std::optional<std::string> named;
  } cases[] = {
      {kPushed, "origin/main"},
      // The upstream is named even where another remote branch sorts first.
      {kPushed + " && git push -q origin main:a-first 2>/dev/null && git fetch -q origin", "origin/main"},
      {kPushedElsewhere, "origin/topic"},
      // Only the older commit on a remote: the last one is not pushed.
      {kTwoCommits + " && git update-ref refs/remotes/backup/main HEAD~", std::nullopt},
      {kTwoCommits + " && git update-ref refs/remotes/backup/main HEAD && git symbolic-ref "
                     "refs/remotes/backup/HEAD refs/remotes/backup/main",
       "backup/main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.build);
    TestRepo repo;
    const auto r = test::run_shell("cd " + sh_quote(repo.root()) + " && " + c.build);
    ASSERT_EQ(r.status, 0);
    const auto target = amend_target(repo.root());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->pushed_to, c.named);
    EXPECT_EQ(target->message, "second\n\nwith a body");
  }
}

}  // namespace
