/*
 * Checks how make_application chooses what to open from the environment and the working directory:
 * the sample snapshot or a real repository, where the repository root is recorded, and the empty
 * state when nothing is found. It also reads the starting screen, the diff layout and the flap
 * preference from environment variables. EnvGuard and CwdGuard set these values inside a scope for
 * each case.
 */
#include <gtest/gtest.h>

#include "app/factory.h"
#include "app_fixture.h"

using namespace selvane;
using namespace selvane::app;
using test::CwdGuard;
using test::EnvGuard;
using test::TestRepo;

// An unset, "0" or empty SELVANE_SAMPLE opens the repository in the working directory. Other
// values such as "yes" or "1" open the sample, named "renderer", with no repository root, and in
// both cases no_repository stays false.
TEST(Factory, SampleSwitch) {
  TestRepo repo;
  repo.commit_file("f.txt", "x\n", "first");
  CwdGuard cwd(repo.root());
  const struct {
    std::optional<std::string> value;
    bool sample;
  } cases[] = {{std::nullopt, false}, {"0", false}, {"", false}, {"yes", true}, {"1", true}};
  for (const auto& c : cases) {
    EnvGuard env;
    env.set("SELVANE_SAMPLE", c.value);
    auto app = make_application();
    EXPECT_EQ(app->snapshot.name == "renderer", c.sample) << c.value.value_or("(unset)");
    EXPECT_EQ(app->repo_root.has_value(), !c.sample);
    EXPECT_FALSE(app->no_repository);
  }
}

// A subdirectory resolves to the top of its working tree, recorded with a trailing slash. A bare
// repository keeps the path exactly as given. Without SELVANE_REPO the working directory is used,
// and a directory holding no repository leads to the empty state, prefilled with that directory
// and showing no notice.
TEST(Factory, RepositoryLocation) {
  TestRepo repo;
  repo.commit_file("src/deep/f.txt", "x\n", "first");
  test::TempDir outside;
  test::run_shell("git clone -q --bare " + test::sh_quote(repo.root()) + " " +
                  test::sh_quote(outside.path() + "/b.git"));

  {  // a subdirectory opens the enclosing working tree, recorded at its top
    EnvGuard env;
    env.set("SELVANE_REPO", repo.root() + "/src/deep");
    auto app = make_application();
    EXPECT_EQ(app->repo_root, repo.root() + "/");
    EXPECT_EQ(app->snapshot.commits.size(), 1u);
  }
  {  // a bare repository: the root is the path as given, the snapshot loads
    EnvGuard env;
    env.set("SELVANE_REPO", outside.path() + "/b.git");
    auto app = make_application();
    EXPECT_EQ(app->repo_root, outside.path() + "/b.git");
    EXPECT_EQ(app->snapshot.commits.size(), 1u);
  }
  {  // the working directory, when SELVANE_REPO is unset
    CwdGuard cwd(repo.root() + "/src");
    auto app = make_application();
    EXPECT_EQ(app->repo_root, repo.root() + "/");
  }
  {  // no repository: the empty state offers the working directory
    CwdGuard cwd(outside.path());
    auto app = make_application();
    EXPECT_TRUE(app->no_repository);
    EXPECT_FALSE(app->repo_root);
    EXPECT_EQ(app->path_input.text(), outside.path());
    EXPECT_FALSE(app->notice);
    EXPECT_EQ(app->accessibility().description, "Open a repository");
  }
}

// The sample is switched on so that no repository is needed. SELVANE_SCREEN matches
// case-sensitively, so "History" leaves the default Changes screen, while "panels" opens Branches.
// SELVANE_SPLIT chooses Split for any set value, including "0" and "". Only "1" in
// SELVANE_FLAP_OPEN opens the flap.
TEST(Factory, ScreenSplitAndFlapFromTheEnvironment) {
  EnvGuard base;
  base.set("SELVANE_SAMPLE", "1");
  const struct {
    const char* var;
    std::optional<std::string> value;
    Screen screen;
    DiffLayout layout;
    bool flap_open;
  } cases[] = {
      {"SELVANE_SCREEN", "history", Screen::History, DiffLayout::Unified, false},
      {"SELVANE_SCREEN", "History", Screen::Changes, DiffLayout::Unified, false},
      {"SELVANE_SCREEN", "panels", Screen::Branches, DiffLayout::Unified, false},
      {"SELVANE_SPLIT", "0", Screen::Changes, DiffLayout::Split, false},
      {"SELVANE_SPLIT", "", Screen::Changes, DiffLayout::Split, false},
      {"SELVANE_FLAP_OPEN", "1", Screen::Changes, DiffLayout::Unified, true},
      {"SELVANE_FLAP_OPEN", "0", Screen::Changes, DiffLayout::Unified, false},
  };
  for (const auto& c : cases) {
    EnvGuard env;
    env.set(c.var, c.value);
    auto app = make_application();
    SCOPED_TRACE(std::string(c.var) + "=" + c.value.value_or("(unset)"));
    EXPECT_EQ(app->screen, c.screen);
    EXPECT_EQ(app->settings.diff_layout, c.layout);
    EXPECT_EQ(app->flap.preference == vanto_ui::nav_split::Preference::Open, c.flap_open);
  }
}
