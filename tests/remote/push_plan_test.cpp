// What a bare `git push` (or `git push <remote>`) pushes, decided by Selvane
// and by git on the same checkout: the plan must name the remote and the ref
// updates `git push --dry-run --porcelain` lists, or refuse with git's whole
// text; where it pushes, the remotes must end as git's push leaves its twin.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "push_twins.h"
#include "remote/push_plan.h"
#include "remote/push_refspecs.h"
#include "remote/push_settings.h"
#include "remote/remote_ops.h"
#include "repo/git/repository.h"

using namespace selvane;
using namespace selvane::remote;
using test::sh_quote;

namespace {

// One way a bare `git push` or `git push <remote>` can be set up. The setup runs in w.
struct Row {
  const char* name;
  std::string setup;                  // run in w, which is on main
  std::optional<std::string> remote;  // `git push <remote>`
  bool real_push = false;             // also push for real and compare the remotes
};

// Lets gtest print a failing row by its name instead of its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// What `git push --dry-run --porcelain` said, parsed so it can be compared with Selvane's plan and
// its matched updates.
struct GitAnswer {
  int status;
  std::string url;                // after "To "
  std::set<std::string> updates;  // "src:dst" as porcelain lists them
  bool sets_upstream = false;
  std::string error;  // standard error, trimmed
};

GitAnswer git_dry_run(const test::PushScenario& s, const std::optional<std::string>& remote) {
  const std::string err = s.dir.path() + "/err";
  // With no remote the command is a bare `git push`. Standard error goes to a file outside w, so
  // it never shows up as untracked in the checkout.
  const auto r = s.in_w("git push --dry-run --porcelain " + (remote ? sh_quote(*remote) : "") + " 2>" + sh_quote(err));
  GitAnswer a{r.status, {}, {}, false, {}};
  std::ifstream in(err);
  a.error = test::trimmed(std::string(std::istreambuf_iterator<char>(in), {}));
  for (const auto& line : test::lines_of(r.out)) {
    // Porcelain output names the destination on a "To <url>" line.
    if (line.starts_with("To ")) a.url = line.substr(3);
    if (line.starts_with("Would set upstream")) a.sets_upstream = true;
    const auto tab = line.find('\t');
    // Each update line is "<flag>\t<src>:<dst>\t<summary>", with a one-character flag, so its
    // first tab sits at index 1. For example, "*\trefs/heads/feat:refs/heads/feat\t[new branch]"
    // gives "refs/heads/feat:refs/heads/feat".
    if (tab == 1) a.updates.insert(line.substr(2, line.find('\t', 2) - 2));
  }
  return a;
}

// Builds the RefNames that match_push_refs resolves refspecs against: the checkout's refs, the
// remote's refs and the current branch.
RefNames ref_names(const test::PushScenario& s, const std::string& url, const std::optional<std::string>& branch) {
  RefNames refs;
  refs.local = test::lines_of(s.in_w("git for-each-ref --format='%(refname)'").out);
  for (const auto& line : test::lines_of(s.in_w("git ls-remote " + sh_quote(url)).out))
    if (const auto name = line.substr(41); name.starts_with("refs/")) refs.remote.push_back(name);
  // Left unset when there is no branch, as on a detached HEAD, so a HEAD refspec has nothing to
  // resolve through head.
  if (branch) refs.head = "refs/heads/" + *branch;
  return refs;
}

// The closing line git prints when refspecs cannot be matched; the quoted URL follows it.
const std::string kPushRefusal = "error: failed to push some refs to ";

// The rows cover each push.default mode, pushRemote and remote.pushDefault, remote.<name>.push,
// detached and unborn HEADs, and missing remotes. Rows marked true are also pushed for real, by
// both sides.
const Row kRows[] = {
    {"simple: the branch tracks its namesake", "", {}, true},
    {"simple: no upstream", "git checkout -q feat", {}},
    {"simple: upstream of another name", "git checkout -q feat && git branch -q -u origin/main", {}},
    {"push.default=simple said: no advice about choosing",
     "git checkout -q feat && git branch -q -u origin/main && git config push.default simple",
     {}},
    {"autoSetupMerge=simple: no advice about it",
     "git checkout -q feat && git branch -q -u origin/main && git config branch.autoSetupMerge simple",
     {}},
    {"simple to pushRemote acts as current",
     "git checkout -q feat && git branch -q -u origin/main && git config branch.feat.pushRemote other",
     {},
     true},
    {"simple to remote.pushDefault acts as current", "git checkout -q feat && git config remote.pushDefault other", {}},
    {"pushRemote wins over remote.pushDefault",
     "git checkout -q feat && git config remote.pushDefault nowhere && git config branch.feat.pushRemote other",
     {}},
    {"simple to a named remote acts as current", "git checkout -q feat && git branch -q -u origin/main", "other"},
    {"simple, branch.<b>.remote is the remote",
     "git checkout -q feat && git config branch.feat.remote other"
     " && git config branch.feat.merge refs/heads/feat",
     {}},
    {"simple, named remote is the upstream's", "git checkout -q feat && git branch -q -u origin/main", "origin"},
    {"upstream: pushes to the upstream's name",
     "git checkout -q feat && git branch -q -u origin/main && git config push.default upstream",
     {},
     true},
    {"tracking is upstream",
     "git checkout -q feat && git branch -q -u origin/main && git config push.default tracking",
     {}},
    {"upstream to another remote",
     "git checkout -q feat && git branch -q -u origin/main && git config push.default upstream"
     " && git config remote.pushDefault other",
     {}},
    {"upstream, no upstream", "git checkout -q feat && git config push.default upstream", {}},
    {"multiple upstreams", "git config --add branch.main.merge refs/heads/shared", {}},
    {"current", "git checkout -q feat && git config push.default current", {}, true},
    {"matching: same-named branches only",
     "git branch -q shared origin/shared && git commit -q --allow-empty -m four && git checkout -q shared"
     " && git commit -q --allow-empty -m five && git config push.default matching",
     {},
     true},
    {"nothing", "git config push.default nothing", {}},
    {"remote.<name>.push overrides push.default",
     "git checkout -q feat && git config push.default nothing"
     " && git config remote.origin.push refs/heads/feat:refs/heads/review/feat",
     {},
     true},
    {"remote.<name>.push: pattern, short name, forced",
     "git config remote.origin.push 'refs/heads/*:refs/heads/mirror/*' && git config --add remote.origin.push +feat"
     " && git config --add remote.origin.push HEAD:refs/heads/head-copy",
     {},
     true},
    {"remote.<name>.push deletes", "git config remote.origin.push :refs/heads/shared", {}, true},
    {"remote.<name>.push names nothing", "git config remote.origin.push refs/heads/nope:refs/heads/nope", {}},
    {"detached HEAD", "git checkout -q --detach", {}},
    {"detached HEAD to remote.pushDefault", "git checkout -q --detach && git config remote.pushDefault other", {}},
    {"detached HEAD with remote.<name>.push",
     "git checkout -q --detach && git config remote.origin.push HEAD:refs/heads/from-detached",
     {},
     true},
    {"the only remote stands in for origin",
     "git remote remove origin && git checkout -q feat && git config push.default current",
     {}},
    {"no remote at all", "git remote remove origin && git remote remove other", {}},
    {"pushRemote that is no remote", "git config branch.main.pushRemote nowhere", {}},
    {"push.autoSetupRemote", "git checkout -q feat && git config push.autoSetupRemote true", {}, true},
    {"push.autoSetupRemote to another remote",
     "git checkout -q feat && git config push.autoSetupRemote true && git config remote.pushDefault other",
     {},
     true},
    {"push.default not a mode", "git config push.default bogus", {}},
    {"unborn branch", "git checkout -q --orphan fresh && git config push.default current", {}},
};

class PushPlanAgainstGit : public ::testing::TestWithParam<Row> {};

// The dry run changes nothing, so the plan and git's answer are both taken from the same checkout.
TEST_P(PushPlanAgainstGit, SamePlanAndSameRemotes) {
  const Row& row = GetParam();
  test::PushScenario ours(row.setup);
  auto repo = open_repository(ours.w);
  ASSERT_TRUE(repo);
  auto settings = read_push_settings(repo->get(), row.remote);
  ASSERT_TRUE(settings);
  const auto plan = plan_push(*settings);
  const GitAnswer git = git_dry_run(ours, row.remote);

  // A refused plan must match git's whole standard error.
  if (!plan) {
    EXPECT_NE(git.status, 0);
    // git ends a bad push.default with where it read it; the words before are the refusal.
    if (row.setup.find("bogus") != std::string::npos)
      EXPECT_TRUE(git.error.starts_with(plan.error())) << git.error;
    else
      EXPECT_EQ(plan.error(), git.error);
  } else {
    // The remote's configured URL is used both to list its refs and to compare with git's "To"
    // line.
    const std::string url = test::trimmed(ours.in_w("git config remote." + plan->remote + ".url").out);
    const auto updates = match_push_refs(plan->refspecs, ref_names(ours, url, settings->branch));
    if (!updates) {
      EXPECT_NE(git.status, 0);
      // When refspecs match nothing valid, git's text is "error: <reason>", a newline, then
      // kPushRefusal with the URL in single quotes.
      EXPECT_EQ("error: " + updates.error() + "\n" + kPushRefusal + "'" + url + "'", git.error);
    } else {
      EXPECT_EQ(git.status, 0) << git.error;
      EXPECT_EQ(url, git.url);
      std::set<std::string> ours_listed;
      for (const auto& u : *updates) ours_listed.insert(u.src + ":" + u.dst);
      // Compared as sets of "src:dst", so the order of the updates does not matter.
      EXPECT_EQ(ours_listed, git.updates);
      // Only automatic upstream setup, such as push.autoSetupRemote, makes git print "Would set
      // upstream".
      EXPECT_EQ(plan->set_upstream, git.sets_upstream);
    }
  }
  if (!row.real_push) return;
  // A fresh twin is built only now. ours is still unpushed, because its earlier use was a dry run.
  test::PushScenario theirs(row.setup);
  const Status pushed = run_push(ours.w, row.remote);
  EXPECT_TRUE(pushed) << pushed.error().full_text();
  const auto git_pushed = theirs.in_w("git push -q " + (row.remote ? sh_quote(*row.remote) : "") + " 2>&1");
  EXPECT_EQ(git_pushed.status, 0) << git_pushed.out;
  // Compares both remotes' refs and the branch configuration, so an upstream set by the push must
  // agree too.
  EXPECT_EQ(ours.remotes_and_config(), theirs.remotes_and_config());
}

INSTANTIATE_TEST_SUITE_P(Rows, PushPlanAgainstGit, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return test::param_name(info.param.name); });

// A refused plan leaves the remotes as they were, and the error is git's text.
TEST(PushPlan, RefusalPushesNothing) {
  // feat has no upstream, so the default "simple" mode refuses the push.
  test::PushScenario s("git checkout -q feat");
  const std::string before = s.remotes_and_config();
  const Status pushed = run_push(s.w, std::nullopt);
  ASSERT_FALSE(pushed);
  EXPECT_TRUE(pushed.error().full_text().starts_with("fatal: The current branch feat has no upstream branch.\n"))
      << pushed.error().full_text();
  // Nothing was pushed and no upstream was configured.
  EXPECT_EQ(s.remotes_and_config(), before);
}

}  // namespace
