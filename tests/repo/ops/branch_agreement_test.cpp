// Checking out remote-tracking branches and deleting branches, against git on
// twin repositories. Each row builds the same clone twice; Selvane acts on one
// copy, git on the other, and both must end alike: HEAD's symbolic ref, the
// local branches and their upstream configuration, the index and every file.
#include <gtest/gtest.h>

#include <functional>

#include "agreement.h"
#include "fixture.h"
#include "repo/ops/local_ops.h"

using namespace selvane;
using test::sh_quote;
using test::TempDir;
using test::TestRepo;

namespace {

// Two upstream repositories beside the twins: "up" with main, maint and
// feature/x; "two", a clone of it whose maint has one more commit.
class Upstreams {
 public:
  // dates_ and dir_ are both built before this body runs, because members are set up first. The
  // single shell run therefore writes its commits inside the temporary folder while the fixed
  // dates are in place.
  Upstreams() {
    const std::string d = sh_quote(dir_.path());
    // The identity is passed with each commit, so the upstream repositories need no user
    // configured.
    const std::string who = "-c user.name=U -c user.email=u@example.com";
    // two is cloned once up has main, maint and feature/x. two's maint then gets one commit that
    // up lacks, and both repositories end checked out on main.
    const auto made = test::run_shell(
        "cd " + d + " && git init -q -b main up && cd up && echo base > f.txt && echo keep > g.txt && git add -A && " +
        "git " + who + " commit -qm base && git branch maint && git checkout -q -b feature/x && echo x >> f.txt && " +
        "git " + who + " commit -qam x && git checkout -q main && cd .. && git clone -q up two && cd two && " +
        "git checkout -q maint && echo two >> g.txt && git " + who + " commit -qam two && git checkout -q main");
    EXPECT_EQ(made.status, 0);
  }
  std::string up() const { return dir_.path() + "/up"; }
  std::string two() const { return dir_.path() + "/two"; }

 private:
  // Declared before dir_, so it is built first and destroyed last, around the whole life of the
  // folder.
  const test::FixedCommitDates dates_;
  TempDir dir_;
};

// A clone of "up" (origin) on main, tracking origin/main; `more` runs after.
using Build = std::function<std::string(const Upstreams&)>;
// Returns shell text rather than running it, so the same command builds both twins. main is reset
// with -B from origin/main, and the extra step runs in a subshell afterwards.
Build clone(std::string more = "true") {
  return [more](const Upstreams& u) {
    return "git remote add origin " + sh_quote(u.up()) + " && git fetch -q origin && " +
           "git checkout -q -B main origin/main && (" + more + ")";
  };
}
// two is added inside clone's extra step, so its fetch comes after main is checked out. After
// that, maint exists as both origin/maint and two/maint, and the caller's step runs last.
Build with_two(std::string more = "true") {
  return [more](const Upstreams& u) {
    return clone("git remote add two " + sh_quote(u.two()) + " && git fetch -q two && (" + more + ")")(u);
  };
}

// What the twins are compared on: the checkout state, each local branch with its commit, and every
// branch.* config entry. try_git is used because `git config --get-regexp` exits nonzero when
// nothing matches.
std::string state(const TestRepo& repo) {
  return test::checkout_state(repo.root()) + "branches:\n" +
         repo.try_git("for-each-ref --format='%(refname) %(objectname)' refs/heads").out + "config:\n" +
         repo.try_git("config --get-regexp '^branch\\.'").out;
}

using Act = std::function<Status(const std::string& root)>;
// The shown name is captured by value, so the action outlives the string it was built from.
Act switch_to(std::string shown) {
  return [shown](const std::string& root) { return switch_to_remote_branch(root, shown); };
}
// Goes through checkout_ref, which the last switch row expects to leave HEAD detached, as `git
// switch --detach` does.
Act detach_at(std::string shown) {
  return [shown](const std::string& root) { return checkout_ref(root, shown); };
}

struct SwitchRow {
  const char* name;
  Build build;
  Act selvane;
  std::string git;      // the same request of git, in the twin
  std::string refusal;  // empty: both succeed; else both refuse and Selvane's text has this
};

// The rows live in a function-local static because the instantiation below needs their count and
// names before any test runs. A SwitchRow holds std::function members, so the table cannot be
// constexpr.
const std::vector<SwitchRow>& switch_rows() {
  static const std::vector<SwitchRow> rows = {
      {"a new local branch tracking the remote one", clone(), switch_to("origin/maint"), "git switch maint", ""},
      {"a nested name", clone(), switch_to("origin/feature/x"), "git switch feature/x", ""},
      {"the existing local branch, although it tracks nothing", clone("git branch --no-track maint origin/feature/x"),
       switch_to("origin/maint"), "git switch maint", ""},
      {"the existing local branch, although it tracks the other remote",
       with_two("git branch -q --track maint two/maint"), switch_to("origin/maint"), "git switch maint", ""},
      {"a name on two remotes is refused in git's words", with_two(), switch_to("origin/maint"), "git switch maint",
       "fatal: 'maint' matched multiple (2) remote tracking branches"},
      {"checkout.defaultRemote picks the other remote", with_two("git config checkout.defaultRemote two"),
       switch_to("origin/maint"), "git switch maint", ""},
      {"checkout.defaultRemote picks the clicked remote", with_two("git config checkout.defaultRemote origin"),
       switch_to("origin/maint"), "git switch maint", ""},
      {"a remote whose refspec writes elsewhere",
       [](const Upstreams& u) {
         // The remote odd fetches from two, but its refspec maps branches under
         // refs/remotes/mirror. The shown mirror/maint has to be traced back through that refspec
         // to the branch name maint.
         return "git remote add odd " + sh_quote(u.two()) +
                " && git config remote.odd.fetch '+refs/heads/*:refs/remotes/mirror/*' && git fetch -q odd && "
                "git checkout -q -B main mirror/main";
       },
       switch_to("mirror/maint"), "git switch maint", ""},
      {"the remote's HEAD names its branch", clone("git remote set-head origin feature/x"), switch_to("origin/HEAD"),
       "git switch feature/x", ""},
      {"local changes the switch would overwrite", clone("echo mine >> f.txt"), switch_to("origin/feature/x"),
       "git switch feature/x", "Your local changes to the following files would be overwritten by checkout:\n\tf.txt"},
      {"a detached HEAD only when asked for", clone(), detach_at("origin/feature/x"),
       "git switch --detach origin/feature/x", ""},
  };
  return rows;
}

class RemoteCheckout : public ::testing::TestWithParam<size_t> {};

// Both twins run the same build against one pair of upstreams, so they should start out equal.
TEST_P(RemoteCheckout, AsGitSwitch) {
  const SwitchRow& row = switch_rows()[GetParam()];
  const Upstreams upstreams;
  TestRepo mine, theirs;
  for (const TestRepo* r : {&mine, &theirs})
    ASSERT_EQ(test::run_shell("cd " + sh_quote(r->root()) + " && " + row.build(upstreams)).status, 0) << row.name;
  ASSERT_EQ(state(mine), state(theirs)) << "the twins differ before the step";
  const std::string before = state(mine);
  // Selvane acts on mine first. git's output is discarded, and only its exit status is compared.
  const Status result = row.selvane(mine.root());
  const auto git = test::run_shell("cd " + sh_quote(theirs.root()) + " && (" + row.git + ") >/dev/null 2>&1");
  if (row.refusal.empty()) {
    EXPECT_TRUE(result.has_value()) << result.error().full_text();
    EXPECT_EQ(git.status, 0) << "git refused: " << row.git;
    // A successful step must change something, so a step that does nothing still fails here even
    // though the twins would match.
    EXPECT_NE(state(mine), before) << "nothing was checked out";
  } else {
    ASSERT_FALSE(result.has_value()) << "Selvane did not refuse";
    EXPECT_NE(git.status, 0) << "git did not refuse: " << row.git;
    // Only a part of Selvane's text is matched, since the refusal can carry more context around
    // git's words.
    EXPECT_NE(result.error().full_text().find(row.refusal), std::string::npos) << result.error().full_text();
  }
  // This check also runs for refusals, so a refused step must leave mine exactly as git leaves
  // theirs.
  EXPECT_EQ(state(mine), state(theirs));
}

// The parameter is an index rather than a row, so the rows with std::function members can stay in
// one static vector.
INSTANTIATE_TEST_SUITE_P(Rows, RemoteCheckout, ::testing::Range<size_t>(0, switch_rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return test::param_name(switch_rows()[info.param].name);
                         });

// In this setup origin/HEAD points at main, the remote stale has no fetched refs, and loose/x is a
// remote-tracking ref with no remote named loose.
TEST(RemoteCheckout, NamesTheLocalBranchGitWouldUse) {
  const Upstreams upstreams;
  TestRepo repo;
  ASSERT_EQ(test::run_shell("cd " + sh_quote(repo.root()) + " && " +
                            with_two("git remote set-head origin main && git remote add stale /nowhere && "
                                     "git update-ref refs/remotes/loose/x HEAD")(upstreams))
                .status,
            0);
  struct Case {
    const char* shown;
    const char* local;  // empty: refused
  };
  // origin/HEAD is followed through its symbolic ref to main. loose/x has no remote behind it, and
  // origin/none names no ref, so both are expected to be refused.
  for (const Case& c : {Case{"origin/feature/x", "feature/x"}, Case{"two/maint", "maint"}, Case{"origin/HEAD", "main"},
                        Case{"loose/x", ""}, Case{"origin/none", ""}}) {
    const auto name = local_name_for(repo.root(), c.shown);
    // An empty expected name means the lookup must fail.
    if (*c.local == '\0') {
      EXPECT_FALSE(name.has_value()) << c.shown << " gave " << *name;
      continue;
    }
    ASSERT_TRUE(name.has_value()) << c.shown << ": " << name.error().full_text();
    EXPECT_EQ(*name, c.local) << c.shown;
  }
}

// Deleting without force follows git branch -d: merged into the branch's
// upstream when that exists, else into HEAD. The count is what `git log
// <branch> --not <that>` lists.
struct DeleteRow {
  const char* name;
  std::string build;      // after a clone on main; topic is the branch deleted
  std::string reference;  // what git branch -d checks topic against
};

class BranchDeletion : public ::testing::TestWithParam<size_t> {};

const std::vector<DeleteRow>& delete_rows() {
  // In the last row topic stays at main's old tip, main moves one commit ahead, and HEAD is then
  // detached there. topic is therefore merged into HEAD.
  static const std::vector<DeleteRow> rows = {
      {"merged into HEAD, no upstream", "git branch topic", "HEAD"},
      {"ahead of HEAD, no upstream",
       "git checkout -q -b topic && git commit -q --allow-empty -m t && "
       "git commit -q --allow-empty -m u && git checkout -q main",
       "HEAD"},
      {"merged into HEAD but not into its upstream",
       "git branch -q --track topic origin/main && git checkout -q topic && git commit -q --allow-empty -m t && "
       "git checkout -q main && git merge -q --ff-only topic",
       "origin/main"},
      {"merged into its upstream but not into HEAD", "git branch -q --track topic origin/feature/x",
       "origin/feature/x"},
      {"its upstream is gone: HEAD decides",
       "git checkout -q -b topic && git commit -q --allow-empty -m t && git checkout -q main && "
       "git config branch.topic.remote origin && git config branch.topic.merge refs/heads/gone",
       "HEAD"},
      {"a detached HEAD that holds it",
       "git branch topic && git commit -q --allow-empty -m more && "
       "git checkout -q --detach",
       "HEAD"},
  };
  return rows;
}

TEST_P(BranchDeletion, AsGitBranchD) {
  const DeleteRow& row = delete_rows()[GetParam()];
  const Upstreams upstreams;
  TestRepo mine, theirs;
  for (const TestRepo* r : {&mine, &theirs})
    ASSERT_EQ(test::run_shell("cd " + sh_quote(r->root()) + " && " + clone(row.build)(upstreams)).status, 0);
  // Counted before anything is deleted: the commits of topic that are missing from what git checks
  // against. This must equal `rev-list --count` on the twin with the row's reference.
  const auto lost = commits_only_on(mine.root(), "topic");
  ASSERT_TRUE(lost.has_value()) << lost.error().full_text();
  EXPECT_EQ(std::to_string(*lost), test::trimmed(theirs.git("rev-list --count topic --not " + row.reference)));
  const Status deleted = delete_branch(mine.root(), "topic");
  // try_git is used because `git branch -d` exits nonzero when it refuses.
  const bool git_deleted = theirs.try_git("branch -d topic 2>/dev/null").status == 0;
  EXPECT_EQ(deleted.has_value(), git_deleted) << (deleted ? "deleted" : deleted.error().full_text());
  // Deletion without force succeeds exactly when no commit would be lost. For example, two commits
  // ahead of HEAD means a refusal.
  EXPECT_EQ(git_deleted, *lost == 0);
  EXPECT_EQ(state(mine), state(theirs));
}

// Indexed the same way as the switch rows, so each case is named after its row.
INSTANTIATE_TEST_SUITE_P(Rows, BranchDeletion, ::testing::Range<size_t>(0, delete_rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return test::param_name(delete_rows()[info.param].name);
                         });

}  // namespace
