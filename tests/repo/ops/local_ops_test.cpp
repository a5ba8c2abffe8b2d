#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
#include "repo/ops/discard_record.h"
#include "repo/ops/local_ops.h"

using namespace selvane;
using test::TestRepo;
using test::trimmed;

namespace {

std::string ten_lines(const char* changed_first, const char* changed_last) {
  std::string s = std::string(changed_first) + "\n";
  for (int i = 2; i <= 19; ++i) s += "line " + std::to_string(i) + "\n";
  return s + changed_last + "\n";
}

// A file committed with 20 lines and then changed at both ends: two hunks.
struct TwoHunks : ::testing::Test {
  TestRepo repo;
  void SetUp() override {
    repo.commit_file("f.txt", ten_lines("first", "last"), "base");
    repo.write("f.txt", ten_lines("FIRST", "LAST"));
  }
  std::string staged_diff() { return repo.git("diff --cached -U0 -- f.txt"); }
};

template <class T>
void expect_error(const Result<T>& s, const std::string& outermost) {
  ASSERT_FALSE(s.has_value()) << "expected failure: " << outermost;
  EXPECT_EQ(s.error().outermost(), outermost);
}

}  // namespace

TEST(LocalOps, StageAndUnstageFiles) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.commit_file("gone.txt", "g\n", "more");
  repo.write("a.txt", "changed\n");
  repo.write("[id].tsx", "new\n");
  std::remove((repo.root() + "/gone.txt").c_str());

  ASSERT_TRUE(stage_path(repo.root(), "a.txt"));
  ASSERT_TRUE(stage_path(repo.root(), "gone.txt"));  // deletion
  ASSERT_TRUE(stage_path(repo.root(), "[id].tsx"));
  EXPECT_EQ(repo.git("diff --cached --name-status"), "A\t[id].tsx\nM\ta.txt\nD\tgone.txt\n");

  ASSERT_TRUE(unstage_path(repo.root(), "[id].tsx"));
  ASSERT_TRUE(unstage_path(repo.root(), "gone.txt"));
  EXPECT_EQ(repo.git("diff --cached --name-status"), "M\ta.txt\n");
  ASSERT_TRUE(unstage_all(repo.root()));
  EXPECT_EQ(repo.git("diff --cached --name-status"), "");
  EXPECT_EQ(repo.read("a.txt"), "changed\n");  // the working tree is untouched

  ASSERT_TRUE(stage_all(repo.root()));
  EXPECT_EQ(repo.git("diff --cached --name-status"), "A\t[id].tsx\nM\ta.txt\nD\tgone.txt\n");
}

TEST(LocalOps, UnbornRepositoryUnstage) {
  TestRepo repo;
  repo.write("a.txt", "a\n");
  repo.write("b.txt", "b\n");
  repo.git("add a.txt b.txt");
  ASSERT_TRUE(unstage_path(repo.root(), "never-added.txt"));
  ASSERT_TRUE(unstage_path(repo.root(), "a.txt"));
  EXPECT_EQ(repo.git("ls-files"), "b.txt\n");
  ASSERT_TRUE(unstage_all(repo.root()));
  EXPECT_EQ(repo.git("ls-files"), "");
}

TEST(LocalOps, DiscardFiles) {
  TestRepo repo;
  repo.commit_file("m.txt", "committed\n", "base");
  repo.commit_file("star*.txt", "star\n", "glob name");
  repo.commit_file("starry.txt", "starry\n", "neighbour");
  repo.write("m.txt", "staged\n");
  repo.git("add m.txt");
  repo.write("m.txt", "staged and edited\n");
  repo.write("u.txt", "untracked\n");
  repo.write("star*.txt", "edited\n");
  repo.write("starry.txt", "also edited\n");

  ASSERT_TRUE(discard_path(repo.root(), "m.txt"));
  EXPECT_EQ(repo.read("m.txt"), "staged\n");  // the staged version comes back
  EXPECT_EQ(repo.git("diff --cached --name-only"), "m.txt\n");
  ASSERT_TRUE(discard_path(repo.root(), "u.txt"));
  EXPECT_FALSE(repo.exists("u.txt"));
  ASSERT_TRUE(discard_path(repo.root(), "u.txt"));  // already gone: nothing to do
  // A name with a glob character restores only itself.
  ASSERT_TRUE(discard_path(repo.root(), "star*.txt"));
  EXPECT_EQ(repo.read("star*.txt"), "star\n");
  EXPECT_EQ(repo.read("starry.txt"), "also edited\n");
}

// git restores the file, then its post-checkout hook fails: the discard
// fails with git's exit status, and the record of what was there stays.
TEST(LocalOps, DiscardKeepsItsRecordWhenTheHookFailsAfterTheWrite) {
  TestRepo repo;
  repo.commit_file("f.txt", "committed\n", "base");
  repo.write(".git/hooks/post-checkout", "#!/bin/sh\nexit 3\n");
  std::filesystem::permissions(repo.root() + "/.git/hooks/post-checkout", std::filesystem::perms::owner_all);
  repo.write("f.txt", "mine\n");
  expect_error(discard_path(repo.root(), "f.txt"), "git checkout failed (exit status 3)");
  EXPECT_EQ(repo.read("f.txt"), "committed\n");
  auto records = recent_discards(repo.root(), 5);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(records->front().title, "Discard changes to f.txt");
}

TEST_F(TwoHunks, StageHunkOneOfTwoStagesOnlyTheSecond) {
  ASSERT_TRUE(apply_hunk(repo.root(), "f.txt", 1, HunkDirection::Stage));
  const std::string staged = staged_diff();
  EXPECT_NE(staged.find("+LAST"), std::string::npos);
  EXPECT_EQ(staged.find("+FIRST"), std::string::npos);
  EXPECT_EQ(repo.read("f.txt"), ten_lines("FIRST", "LAST"));

  ASSERT_TRUE(apply_hunk(repo.root(), "f.txt", 0, HunkDirection::Stage));
  ASSERT_TRUE(apply_hunk(repo.root(), "f.txt", 1, HunkDirection::Unstage));
  const std::string after = staged_diff();
  EXPECT_NE(after.find("+FIRST"), std::string::npos);
  EXPECT_EQ(after.find("+LAST"), std::string::npos);
}

TEST_F(TwoHunks, DiscardHunkTouchesOnlyTheWorkingTree) {
  ASSERT_TRUE(discard_hunk(repo.root(), "f.txt", 0));
  EXPECT_EQ(repo.read("f.txt"), ten_lines("first", "LAST"));
  EXPECT_EQ(staged_diff(), "");
}

TEST_F(TwoHunks, HunkOutOfRangeChangesNothing) {
  const std::string before_index = repo.git("ls-files -s");
  expect_error(apply_hunk(repo.root(), "f.txt", 2, HunkDirection::Stage), "hunk 2 not found for f.txt");
  expect_error(apply_hunk(repo.root(), "f.txt", 0, HunkDirection::Unstage), "hunk 0 not found for f.txt");
  expect_error(discard_hunk(repo.root(), "f.txt", 5), "hunk 5 not found for f.txt");
  expect_error(discard_hunk(repo.root(), "other.txt", 0), "hunk 0 not found for other.txt");
  EXPECT_EQ(repo.git("ls-files -s"), before_index);
  EXPECT_EQ(repo.read("f.txt"), ten_lines("FIRST", "LAST"));
}

TEST(LocalOps, HunkOfDeletedFileOutOfRangeKeepsTheIndex) {
  TestRepo repo;
  repo.commit_file("d.txt", "doomed\n", "base");
  std::remove((repo.root() + "/d.txt").c_str());
  expect_error(apply_hunk(repo.root(), "d.txt", 3, HunkDirection::Stage), "hunk 3 not found for d.txt");
  EXPECT_EQ(repo.git("ls-files"), "d.txt\n");
  auto staged = apply_hunk(repo.root(), "d.txt", 0, HunkDirection::Stage);
  ASSERT_TRUE(staged) << staged.error().full_text();
  EXPECT_EQ(repo.git("ls-files"), "");
}

TEST(LocalOps, UnstagingTheHunkOfANewFileRemovesItFromTheIndex) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.write("new.txt", "one\n");
  repo.git("add new.txt");
  expect_error(apply_hunk(repo.root(), "new.txt", 1, HunkDirection::Unstage), "hunk 1 not found for new.txt");
  EXPECT_EQ(repo.git("diff --cached --name-status"), "A\tnew.txt\n");
  ASSERT_TRUE(apply_hunk(repo.root(), "new.txt", 0, HunkDirection::Unstage));
  EXPECT_EQ(repo.git("diff --cached --name-status"), "");
  EXPECT_TRUE(repo.exists("new.txt"));
}

TEST(LocalOps, StagingAHunkOfAnUntrackedFileStagesTheWholeFile) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.write("new.txt", "one\ntwo\n");
  ASSERT_TRUE(apply_hunk(repo.root(), "new.txt", 7, HunkDirection::Stage));
  EXPECT_EQ(repo.git("diff --cached --name-status"), "A\tnew.txt\n");
}

// Hooks, clean-up, identity and signing are compared with git row by row in
// commit_agreement_test.cpp; here, what the caller gets back.
TEST(LocalOps, CommitRules) {
  TestRepo repo;
  // git's own words, whole.
  auto nothing = commit(repo.root(), "first");
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().outermost(),
            "On branch main\n\nInitial commit\n\nnothing to commit (create/copy files and use \"git add\" to track)");
  repo.write("a.txt", "a\n");
  repo.git("add a.txt");
  expect_error(commit(repo.root(), " \n\t "), "Aborting commit due to empty commit message.");
  auto first = commit(repo.root(), "\n\nfirst line\n");
  ASSERT_TRUE(first) << first.error().full_text();
  EXPECT_EQ(*first, trimmed(repo.git("rev-parse HEAD")).substr(0, 7));
  EXPECT_EQ(repo.git("cat-file -p HEAD").find("parent"), std::string::npos);
  EXPECT_EQ(trimmed(repo.git("log -1 --format=%B")), "first line");
  EXPECT_EQ(trimmed(repo.git("log -1 --format=%an/%ae/%cn")), "Ada Lovelace/ada@example.com/Ada Lovelace");

  repo.write("a.txt", "b\n");
  repo.git("add a.txt");
  auto second = commit(repo.root(), "second");
  ASSERT_TRUE(second);
  EXPECT_EQ(trimmed(repo.git("rev-parse HEAD~1")).substr(0, 7), *first);

  repo.git("config --unset user.name");
  repo.git("config --unset user.email");
  // git stash falls back to an identity from the system where it can; it
  // succeeds exactly when git can make the stash commit here.
  repo.write("a.txt", "c\n");
  const bool git_can = repo.try_git("stash create").status == 0;
  auto nobody_stash = save_stash(repo.root(), "");
  EXPECT_EQ(nobody_stash.has_value(), git_can) << (nobody_stash ? "" : nobody_stash.error().full_text());
}

// Without the git program nothing is committed, and the refusal says why.
TEST(LocalOps, CommitNeedsTheGitProgram) {
  TestRepo repo;
  repo.write("a.txt", "a\n");
  repo.git("add a.txt");
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", "/nonexistent", 1);
  auto result = commit(repo.root(), "first");
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().outermost(), "git commit: this operation needs the git program, which is not on PATH");
  EXPECT_FALSE(repo.try_git("rev-parse -q --verify HEAD").status == 0);
}

TEST(LocalOps, Branches) {
  TestRepo repo;
  const std::string first = repo.commit_file("f.txt", "1\n", "first");
  repo.commit_file("f.txt", "2\n", "second");

  expect_error(create_branch(repo.root(), "  ", std::nullopt, AfterCreate::Stay), "empty branch name");
  expect_error(create_branch(repo.root(), "has blank", std::nullopt, AfterCreate::Stay), "create branch has blank");
  expect_error(create_branch(repo.root(), "x", std::string("no-such-rev"), AfterCreate::Stay),
               "bad start point no-such-rev");
  ASSERT_TRUE(create_branch(repo.root(), "old", first.substr(0, 10), AfterCreate::Stay));
  EXPECT_EQ(trimmed(repo.git("rev-parse old")), first);
  expect_error(create_branch(repo.root(), "old", std::nullopt, AfterCreate::Stay), "create branch old");

  ASSERT_TRUE(create_branch(repo.root(), "topic", std::nullopt, AfterCreate::CheckOut));
  EXPECT_EQ(trimmed(repo.git("symbolic-ref --short HEAD")), "topic");
  expect_error(delete_branch(repo.root(), "topic"), "cannot delete the checked-out branch topic");
  expect_error(delete_branch(repo.root(), "nope"), "no such local branch nope");

  ASSERT_TRUE(checkout_ref(repo.root(), "old"));
  EXPECT_EQ(trimmed(repo.git("symbolic-ref --short HEAD")), "old");
  EXPECT_EQ(repo.read("f.txt"), "1\n");
  // "second" is in neither HEAD nor an upstream of topic: git branch -d refuses too.
  EXPECT_NE(repo.try_git("branch -d topic").status, 0);
  expect_error(delete_branch(repo.root(), "topic"), "the branch 'topic' is not fully merged: 1 commit would be lost");
  EXPECT_EQ(commits_only_on(repo.root(), "topic"), 1u);
  ASSERT_TRUE(delete_branch(repo.root(), "topic", BranchDeletion::Force));
  EXPECT_NE(repo.try_git("rev-parse --verify -q topic").status, 0);
  ASSERT_TRUE(create_branch(repo.root(), "merged", first, AfterCreate::Stay));
  EXPECT_EQ(commits_only_on(repo.root(), "merged"), 0u);
  ASSERT_TRUE(delete_branch(repo.root(), "merged"));  // in HEAD already: no question

  // A commit id detaches HEAD.
  ASSERT_TRUE(checkout_ref(repo.root(), first));
  EXPECT_NE(repo.try_git("symbolic-ref -q HEAD").status, 0);
  expect_error(checkout_ref(repo.root(), "missing"), "fatal: invalid reference: missing");
  // Never read as an option: "-f" would throw local changes away.
  expect_error(checkout_ref(repo.root(), "-f"), "invalid reference: -f");

  // Local changes that the checkout would overwrite stop it; nothing moves.
  repo.write("f.txt", "local edit\n");
  expect_error(checkout_ref(repo.root(), "main"),
               "error: Your local changes to the following files would be overwritten by checkout:\n\tf.txt\n"
               "Please commit your changes or stash them before you switch branches.\nAborting");
  EXPECT_EQ(repo.read("f.txt"), "local edit\n");
  EXPECT_NE(repo.try_git("symbolic-ref -q HEAD").status, 0);
}

TEST(LocalOps, Stashes) {
  TestRepo repo;
  repo.commit_file("f.txt", "1\n", "first");
  auto nothing = save_stash(repo.root(), "x");
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().outermost(), "No local changes to save");

  repo.write("f.txt", "2\n");
  auto id = save_stash(repo.root(), "  ");
  ASSERT_TRUE(id) << id.error().full_text();
  EXPECT_EQ(*id, trimmed(repo.git("rev-parse stash@{0}")).substr(0, 7));
  // No message: git's own.
  const std::string wip = "WIP on main: " + trimmed(repo.git("rev-parse --short HEAD")) + " first";
  EXPECT_EQ(trimmed(repo.git("stash list --format=%s")), wip);
  EXPECT_EQ(repo.read("f.txt"), "1\n");

  ASSERT_TRUE(apply_stash(repo.root(), 0));
  EXPECT_EQ(repo.read("f.txt"), "2\n");
  EXPECT_EQ(trimmed(repo.git("stash list --format=%s")), wip);  // kept
  expect_error(apply_stash(repo.root(), 4), "fatal: log for 'stash' only has 1 entries");
}

TEST(LocalOps, NoRepository) {
  test::TempDir empty;
  expect_error(stage_path(empty.path(), "a"), "no git repository at or above " + empty.path());
  expect_error(stage_all(empty.path()), "no git repository at or above " + empty.path());
}
