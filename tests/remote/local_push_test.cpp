// Pushes to repositories on this machine, built with the git CLI: Selvane must
// end each one as `git push` ends it (accepted or refused, the server's branch
// moved or not, its hooks run), and a refusal must carry the remote's words.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
#include "remote/local_push.h"
#include "remote/remote_ops.h"

using namespace selvane;
using test::sh_quote;

namespace {

// A server repository made by `server` (run in an empty folder), a clone of
// it one commit ahead on main, its remote origin at `url` ("{}" is the
// server's path, "{rel}" the same relative to the clone).
struct World {
  // Holds the server at "<dir>/server". `server` is initialised from `dir`, so `dir` must stay
  // declared above it, since members are built in declaration order.
  test::TempDir dir;
  std::string server = dir.path() + "/server";
  // Stays empty until the constructor has built and configured the server, then is emplaced.
  std::optional<test::TestRepo> mine;

  World(const std::string& make_server, const std::string& url) {
    test::TestRepo seed;
    seed.commit_file("f.txt", "1\n", "first");
    // The seed gives the server its first commit. A make_server that asks for --bare gets a bare
    // clone, and its own `git init --bare .` then reinitialises that repository in place. Any
    // other make_server leaves a non-bare clone with main checked out, which is what the
    // "checked-out branch" and updateInstead cases need.
    test::run_shell("git clone -q " + std::string(make_server.find("--bare") != std::string::npos ? "--bare " : "") +
                    sh_quote(seed.root()) + " " + sh_quote(server));
    // Runs inside the server folder, so the "hooks/..." paths written by the cases land in a bare
    // server's hooks directory.
    test::run_shell("cd " + sh_quote(server) + " && " + make_server);
    mine.emplace();
    std::string u = url;
    if (const auto at = u.find("{}"); at != std::string::npos) u.replace(at, 2, server);
    // "{rel}" is 5 characters and becomes the server's path relative to the clone's root, which
    // tests that a relative remote resolves from the checkout.
    if (const auto at = u.find("{rel}"); at != std::string::npos)
      u.replace(at, 5, std::filesystem::relative(server, mine->root()).string());
    mine->git("remote add origin " + sh_quote(u));
    // After fetch and reset, main matches the server's main and tracks origin/main, so a bare push
    // has a target. The commit that follows puts it one commit ahead, which gives the push
    // something to move.
    mine->git("fetch -q origin");
    mine->git("reset -q --hard origin/main");
    mine->git("branch -q -u origin/main");
    mine->commit_file("g.txt", "2\n", "second");
  }
  // Used only to compare before and after, so the trailing newline does not matter.
  std::string server_main() const { return test::run_shell("git -C " + sh_quote(server) + " rev-parse main").out; }
  // Hooks of a bare repository run in that repository's folder, so the post-receive hook's `touch
  // hook-ran` creates this file.
  bool marker() const { return std::filesystem::exists(server + "/hook-ran"); }
};

// What a push did, as seen from outside. Selvane's Outcome and git's must match field by field
// through the defaulted ==.
struct Outcome {
  bool ok;
  bool moved;
  bool hook_ran;
  bool operator==(const Outcome&) const = default;
};

}  // namespace

TEST(LocalPush, HooksAndRefusalsAsGitPushHasThem) {
  const std::string pre_receive_no =
      "printf '#!/bin/sh\\necho nope from hook >&2\\nexit 1\\n' > hooks/pre-receive && chmod +x hooks/pre-receive";
  const std::string update_no =
      "printf '#!/bin/sh\\necho not $1 >&2\\nexit 1\\n' > hooks/update && chmod +x hooks/update";
  const std::string post_receive =
      "printf '#!/bin/sh\\ntouch hook-ran\\n' > hooks/post-receive && chmod +x hooks/post-receive";
  const struct {
    const char* name;
    std::string make_server;
    std::string url;
    std::string error;  // empty: accepted
  } cases[] = {
      {"bare, post-receive runs", "git init -q --bare . && " + post_receive, "{}", ""},
      {"file URL", "git init -q --bare . && " + post_receive, "file://{}", ""},
      {"relative path", "git init -q --bare .", "{rel}", ""},
      {"checked-out branch", "true", "{}",
       "git push origin main: remote rejected refs/heads/main: branch is currently checked out "
       "(remote: error: refusing to update checked out branch: refs/heads/main)"},
      {"denyCurrentBranch=updateInstead", "git config receive.denyCurrentBranch updateInstead", "{}", ""},
      {"pre-receive refuses", "git init -q --bare . && " + pre_receive_no, "{}",
       "git push origin main: remote rejected refs/heads/main: pre-receive hook declined (remote: nope from hook)"},
      {"update refuses, file URL", "git init -q --bare . && " + update_no, "file://{}",
       "git push origin main: remote rejected refs/heads/main: hook declined (remote: not refs/heads/main)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds two separate, identical worlds, so both Selvane and git push to a server
    // that has not been pushed to yet.
    World ours(c.make_server, c.url);
    const std::string before = ours.server_main();
    const Status pushed = remote::run_push(ours.mine->root(), std::nullopt);
    // "moved" compares the server's main before and after the push. It is only true when the push
    // really updated the branch, whatever status was reported.
    const Outcome selvane{pushed.has_value(), ours.server_main() != before, ours.marker()};
    if (c.error.empty()) {
      EXPECT_TRUE(pushed) << pushed.error().full_text();
    } else {
      ASSERT_FALSE(pushed);
      EXPECT_EQ(pushed.error().full_text(), c.error);
    }
    World theirs(c.make_server, c.url);
    const std::string their_before = theirs.server_main();
    // Only the exit status counts here; git's words are thrown away because the expected text
    // above covers Selvane's words.
    const bool git_ok = theirs.mine->try_git("push -q origin main 2>/dev/null").status == 0;
    EXPECT_EQ(selvane, (Outcome{git_ok, theirs.server_main() != their_before, theirs.marker()}));
  }
}

TEST(LocalPush, AMissingRepositorySaysWhy) {
  World w("git init -q --bare .", "{}");
  // Points origin at a path that does not exist, so the remote git exits with 128.
  w.mine->git("remote set-url origin " + sh_quote(w.dir.path() + "/nowhere"));
  const Status pushed = remote::run_push(w.mine->root(), std::nullopt);
  ASSERT_FALSE(pushed);
  const std::string text = pushed.error().full_text();
  // rfind(prefix, 0) == 0 tests that the text starts with the prefix; the message after "fatal: "
  // is left unchecked.
  EXPECT_EQ(text.rfind("git push origin main: remote Git command exited with status 128: fatal: ", 0), 0u) << text;
}

TEST(LocalPush, WhichUrlsAreLocal) {
  const struct {
    const char* url;
    std::optional<std::string> path;
  } cases[] = {
      {"/srv/r.git", "/srv/r.git"},
      {"../r.git", "../r.git"},
      {"file:///srv/r.git", "/srv/r.git"},
      {"r.git", "r.git"},
      {"./a:b", "./a:b"},
      {"host:r.git", std::nullopt},
      {"git@host:r.git", std::nullopt},
      {"ssh://host/r.git", std::nullopt},
      {"https://h/r.git", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(remote::local_repository_path(c.url), c.path) << c.url;
}
