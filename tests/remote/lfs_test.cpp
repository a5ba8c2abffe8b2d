// A Git LFS repository end to end, as its users work: Selvane stages, commits,
// discards, checks out and pushes to a local remote; a fresh `git clone` of
// that remote then has the content. The index and the commits must hold the
// pointer git would write (the twin stages the same file with `git add`), the
// working tree the content, and the push must upload the objects through the
// pre-push hook that `git lfs install` set up, as `git push` does.
#include <gtest/gtest.h>

#include "fixture.h"
#include "remote/remote_ops.h"
#include "repo/ops/local_ops.h"

using namespace selvane;
using test::run_shell;
using test::sh_quote;

namespace {

// 200 KiB of text that is the same on every run, so that twins agree.
std::string content() {
  std::string s;
  for (int i = 0; s.size() < 200 * 1024; ++i) s += "block " + std::to_string(i) + " of a large asset\n";
  return s;
}

// In `dir`: a bare remote.git and a checkout w that tracks *.bin with LFS,
// its attributes committed and pushed, main tracking origin/main.
std::string lfs_checkout(const std::string& dir) {
  const auto built = run_shell(
      "cd " + sh_quote(dir) +
      " && git init -q --bare -b main remote.git && git init -q -b main w && cd w && git config user.name Tester && "
      "git config user.email t@example.com && git lfs install --local >/dev/null && git lfs track '*.bin' >/dev/null "
      "&& git add .gitattributes && git commit -q -m attributes && git remote add origin ../remote.git && "
      "git push -q -u origin main 2>/dev/null");
  EXPECT_EQ(built.status, 0) << "git-lfs is needed for this test (scripts/install-deps.sh installs it)";
  return dir + "/w";
}

void write(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string read(const std::string& path) { return run_shell("cat " + sh_quote(path)).out; }

std::string git(const std::string& dir, const std::string& args) {
  return run_shell("git -C " + sh_quote(dir) + " " + args).out;
}

TEST(GitLfs, StageCommitDiscardCheckoutPushAndAFreshCloneHasTheContent) {
  test::TempDir mine_dir, theirs_dir;
  const std::string mine = lfs_checkout(mine_dir.path()), theirs = lfs_checkout(theirs_dir.path());
  if (::testing::Test::HasFailure()) return;
  const std::string big = content();
  write(mine + "/big.bin", big);
  write(theirs + "/big.bin", big);

  // Staged: the pointer git writes, not the content.
  ASSERT_TRUE(stage_path(mine, "big.bin"));
  run_shell("git -C " + sh_quote(theirs) + " add big.bin");
  EXPECT_EQ(git(mine, "ls-files -s big.bin"), git(theirs, "ls-files -s big.bin"));
  EXPECT_TRUE(git(mine, "cat-file -p :big.bin").starts_with("version https://git-lfs.github.com/"));

  auto committed = commit(mine, "a large asset");
  ASSERT_TRUE(committed) << committed.error().full_text();
  EXPECT_EQ(git(mine, "cat-file -p HEAD:big.bin"), git(theirs, "cat-file -p :big.bin"));
  EXPECT_EQ(git(mine, "status --porcelain"), "");

  // Discard brings the content back, not the pointer's text.
  write(mine + "/big.bin", "edited\n");
  ASSERT_TRUE(discard_path(mine, "big.bin"));
  EXPECT_EQ(read(mine + "/big.bin"), big);

  // Away to a branch without the file and back: the content again.
  ASSERT_EQ(run_shell("git -C " + sh_quote(mine) + " checkout -q -b before HEAD~1").status, 0);
  ASSERT_TRUE(checkout_ref(mine, "main"));
  EXPECT_EQ(read(mine + "/big.bin"), big);

  // The push uploads the object; a fresh clone gets the content.
  const Status pushed = remote::run_push(mine, std::nullopt);
  ASSERT_TRUE(pushed) << pushed.error().full_text();
  // The clone has LFS as `git lfs install` sets it up for a user (here
  // without touching the test's home).
  const auto cloned = run_shell("cd " + sh_quote(mine_dir.path()) +
                                " && git -c filter.lfs.process='git-lfs filter-process' -c filter.lfs.required=true "
                                "clone -q remote.git fresh 2>&1");
  ASSERT_EQ(cloned.status, 0) << cloned.out;
  EXPECT_EQ(read(mine_dir.path() + "/fresh/big.bin"), big);
}

}  // namespace
