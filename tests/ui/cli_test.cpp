// The program as a user runs it: the command-line flags that work without a
// window, and named screenshots.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"

using namespace selvane;
using test::sh_quote;

namespace {

const std::string kSelvane = SELVANE_BINARY;

test::CommandResult run(const std::string& env_and_args) {
  return test::run_shell("env -u DISPLAY -u WAYLAND_DISPLAY -u SELVANE_SAMPLE " + env_and_args + " 2>&1");
}

}  // namespace

TEST(Cli, StageCommitFromASubdirectory) {
  test::TestRepo repo;
  repo.commit_file("src/a.txt", "a\n", "first");
  repo.write("src/a.txt", "b\n");
  repo.write("src/new.txt", "new\n");
  const std::string sub = repo.root() + "/src";
  const auto r = run("SELVANE_REPO=" + sh_quote(sub) + " " + kSelvane + " --stage-commit 'Scripted commit'");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string id = repo.git("rev-parse --short=7 HEAD");
  id.pop_back();
  EXPECT_EQ(r.out, "selvane: committed " + id + " to " + sub + "\n");
  EXPECT_EQ(repo.git("log -1 --format=%s"), "Scripted commit\n");
  EXPECT_EQ(repo.git("status --porcelain"), "");
}

TEST(Cli, StageCommitWithABlankMessageKeepsTheStagedChanges) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "b\n");
  const auto r = run("SELVANE_REPO=" + sh_quote(repo.root()) + " " + kSelvane + " --stage-commit '   '");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "selvane: could not create commit: empty commit message\n");
  EXPECT_EQ(repo.git("diff --cached --name-only"), "a.txt\n");
}

TEST(Cli, NarrowShotAndNamedShots) {
  test::TempDir dir;
  const std::string narrow = dir.path() + "/narrow.png";
  auto r = run("-u SELVANE_REPO " + kSelvane + " --shots-narrow " + sh_quote(narrow));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("selvane: wrote shot to " + narrow + "\n"), std::string::npos);
  EXPECT_GT(std::filesystem::file_size(narrow), 10000u);

  r = run("-u SELVANE_REPO " + kSelvane + " --shots-narrow /nonexistent-dir/n.png");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("selvane: cannot write PNG /nonexistent-dir/n.png"), std::string::npos);

  for (const char* shot : {"changes", "split", "history", "branches", "commit", "discard", "empty"}) {
    const std::string out = dir.path() + "/" + shot + ".png";
    r = run("-u SELVANE_REPO " + kSelvane + " --screenshot " + shot + " --theme dark --out " + sh_quote(out));
    EXPECT_EQ(r.status, 0) << shot << ": " << r.out;
    EXPECT_TRUE(std::filesystem::exists(out)) << shot;
  }
}
