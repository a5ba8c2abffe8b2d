// A branch's upstream from the configuration, against git's own answer:
// `git rev-parse --symbolic-full-name <branch>@{upstream}`.

#include <gtest/gtest.h>

#include "fixture.h"
#include "repo/git/git_handles.h"
#include "repo/git/repository.h"
#include "repo/git/upstream.h"

using namespace selvane;
using test::TestRepo;

TEST(Upstream, IsTheReferenceGitNames) {
  struct Case {
    const char* what;
    std::vector<std::string> config;
  };
  // Each case adds settings for branch topic only. The expected upstream is never written down; it
  // is whatever git itself reports for the same configuration.
  const std::vector<Case> cases = {
      {"none", {}},
      {"the usual remote-tracking branch",
       {"remote.origin.url /srv/r", "remote.origin.fetch +refs/heads/*:refs/remotes/origin/*",
        "branch.topic.remote origin", "branch.topic.merge refs/heads/main"}},
      {"a local upstream", {"branch.topic.remote .", "branch.topic.merge refs/heads/main"}},
      {"a refspec that renames",
       {"remote.m.url /srv/m", "remote.m.fetch +refs/heads/*:refs/remotes/mirror/x/*", "branch.topic.remote m",
        "branch.topic.merge refs/heads/main"}},
      {"the first matching refspec of several",
       {"remote.o.url /srv/o", "remote.o.fetch +refs/heads/main:refs/remotes/o/only-main",
        "--add remote.o.fetch +refs/heads/*:refs/remotes/o/*", "branch.topic.remote o",
        "branch.topic.merge refs/heads/main"}},
      {"no refspec matches",
       {"remote.o.url /srv/o", "remote.o.fetch +refs/heads/a/*:refs/remotes/o/a/*", "branch.topic.remote o",
        "branch.topic.merge refs/heads/main"}},
      {"a remote that is not configured", {"branch.topic.remote gone", "branch.topic.merge refs/heads/main"}},
      {"no merge", {"remote.origin.url /srv/r", "branch.topic.remote origin"}},
  };
  for (const auto& c : cases) {
    TestRepo repo;
    // A commit is needed so that `git branch topic` and the update-ref calls have a commit to
    // point at.
    repo.commit_file("a.txt", "a\n", "first");
    repo.git("branch topic");
    // Every reference a case may name exists, so that git names it.
    for (const char* ref :
         {"refs/remotes/origin/main", "refs/remotes/mirror/x/main", "refs/remotes/o/only-main", "refs/remotes/o/main"})
      repo.git(std::string("update-ref ") + ref + " HEAD");
    for (const auto& setting : c.config) repo.git("config " + setting);
    auto opened = open_repository(repo.root());
    ASSERT_TRUE(opened);
    // The snapshot is held in ConfigPtr from here on, and upstream_ref_name reads only from it.
    git_config* raw = nullptr;
    ASSERT_EQ(git_repository_config_snapshot(&raw, opened->get()), 0);
    ConfigPtr config(raw);
    const auto ours = upstream_ref_name(config.get(), "topic");
    // stderr is discarded, and a branch without an upstream makes git exit non-zero rather than
    // fail the test.
    const auto git = repo.try_git("rev-parse --symbolic-full-name topic@{upstream} 2>/dev/null");
    // When git has no answer, ours must be empty too. gtest evaluates the streamed message only
    // when the check fails, that is when ours holds a value, so *ours is then valid.
    if (git.status != 0 || test::trimmed(git.out).empty())
      EXPECT_FALSE(ours) << c.what << ": " << *ours;
    else
      EXPECT_EQ(ours, test::trimmed(git.out)) << c.what;
  }
}
