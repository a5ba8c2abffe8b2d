#pragma once
// A checkout with two local bare remotes, built alike as often as a test
// needs: one copy is pushed by Selvane, its twin by `git push`, and their
// remotes and configuration compare equal when the two did the same.

#include <string>

#include "env_guard.h"
#include "fixture.h"

namespace selvane::test {

// In <dir>: origin.git (main, shared), other.git (main) and the checkout w,
// on main one commit ahead of origin/main which it tracks, with a branch feat
// one commit ahead of the first commit and without upstream. `setup` runs in w.
struct PushScenario {
  TempDir dir;
  std::string w = dir.path() + "/w";

  explicit PushScenario(const std::string& setup) {
    // Fixed dates and identity: the twins' commits get the same ids.
    EnvGuard env;
    for (const char* name : {"GIT_AUTHOR_DATE", "GIT_COMMITTER_DATE"}) env.set(name, "2024-01-01T00:00:00Z");
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) env.set(name, "Tester");
    for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) env.set(name, "t@example.com");
    const auto built =
        run_shell("cd " + sh_quote(dir.path()) +
                  " && git init -q --bare -b main origin.git && git init -q --bare -b main other.git"
                  " && git init -q -b main w && cd w && git commit -q --allow-empty -m one"
                  " && git remote add origin ../origin.git && git remote add other ../other.git"
                  " && git push -q origin main main:shared 2>/dev/null && git push -q other main 2>/dev/null"
                  " && git fetch -q origin && git branch -q -u origin/main"
                  " && git checkout -q -b feat && git commit -q --allow-empty -m two"
                  " && git checkout -q main && git commit -q --allow-empty -m three && (true\n" +
                  setup + "\n)");
    EXPECT_EQ(built.status, 0) << setup;
  }
  // Runs a shell command line in w.
  CommandResult in_w(const std::string& command) const { return run_shell("cd " + sh_quote(w) + " && " + command); }
  // Both remotes' references and the checkout's branch configuration.
  std::string remotes_and_config() const {
    return run_shell("cd " + sh_quote(dir.path()) +
                     " && git ls-remote origin.git && echo -- && git ls-remote other.git && echo --"
                     " && git -C w config --get-regexp '^branch\\.' | sort")
        .out;
  }
};

}  // namespace selvane::test
