// The Branches screen through the headless harness: a remote branch checked
// out beside the window, the stash form, the delete question and the cards'
// scroll bars.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include "app_fixture.h"
#include "pixel_ink.h"
#include "repo/ops/local_ops.h"
#include "ui_fixture.h"

using namespace selvane;
using namespace selvane::app;
using test::sh_quote;
using test::Window;

namespace {

std::string head_of(const test::TestRepo& repo) { return test::trimmed(repo.try_git("symbolic-ref -q HEAD").out); }

// Polls a condition with a cap far past any machine's time: the loop ends on
// the condition, the cap only stops a hang.
template <typename Done>
bool wait_until(Done done) {
  for (int i = 0; i < 6000 && !done(); ++i) ::usleep(10000);
  return done();
}

}  // namespace

// A click on origin/maint makes the local branch git switch would, beside the
// window: the status line names it and offers Cancel while the checkout's hook
// runs, and the window answers meanwhile.
TEST(BranchesScreen, ARemoteBranchSwitchesBesideTheWindow) {
  test::TestRepo repo;
  test::add_origin_with_maint(repo);
  const std::string fifo = repo.root() + "/.git/hook.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  repo.write(".git/hooks/post-checkout", "#!/bin/sh\nread line < .git/hook.fifo\n");
  ASSERT_EQ(::chmod((repo.root() + "/.git/hooks/post-checkout").c_str(), 0755), 0);
  auto app = test::app_on(repo.root());
  app->load_wait = LoadJob::Clock::duration::zero();
  Window w(std::move(app));
  w.key(vanto_ui::Key::Character, "3");
  ASSERT_TRUE(w.node("git.branch.detach:origin/maint"));
  ASSERT_TRUE(w.click("git.branch.checkout:origin/maint"));
  ASSERT_TRUE(w.app().local_job);
  EXPECT_TRUE(wait_until([&] { return w.app().local_job->progress_text() == "Running post-checkout hook…"; }))
      << w.app().local_job->progress_text();
  w.render();
  EXPECT_EQ(w.view().status_text, "Running post-checkout hook…");
  EXPECT_TRUE(w.node("git.cancel"));
  // Another checkout meanwhile is refused, saying what runs.
  w.app().reference_operation(RefOp::Checkout, "main");
  EXPECT_EQ(w.app().notice.value_or(""), "Still switching to maint; nothing was done");
  // The hook waits in its open of the pipe; without it this fails at once
  // rather than blocking.
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0) << "the hook is not waiting";
  ASSERT_EQ(::write(fd, "go\n", 3), 3);
  ::close(fd);
  w.app().settle_local_job(LoadJob::Clock::duration::max());
  w.app().settle_load(LoadJob::Clock::duration::max());
  EXPECT_EQ(head_of(repo), "refs/heads/maint");
  EXPECT_EQ(test::trimmed(repo.git("config branch.maint.remote")), "origin");
  EXPECT_EQ(test::trimmed(repo.git("config branch.maint.merge")), "refs/heads/maint");
  EXPECT_FALSE(w.app().notice) << *w.app().notice;
}

// Detach is its own control; a name git finds on two remotes is refused in
// git's words, the whole of them in the output sheet.
TEST(BranchesScreen, DetachOnlyByItsControlAndAnAmbiguousNameIsRefused) {
  test::TestRepo repo;
  test::add_origin_with_maint(repo);
  repo.git("remote add two " + sh_quote(repo.root() + "/.git/origin.git"));
  repo.git("fetch -q two");
  Window w(test::app_on(repo.root()));
  w.key(vanto_ui::Key::Character, "3");
  ASSERT_TRUE(w.click("git.branch.checkout:two/maint"));
  EXPECT_EQ(head_of(repo), "refs/heads/main");
  ASSERT_TRUE(w.app().notice);
  EXPECT_EQ(*w.app().notice, "git switch maint failed: fatal: 'maint' matched multiple (2) remote tracking branches");
  ASSERT_TRUE(w.app().command_output);
  EXPECT_NE(w.app().command_output->text.find("checkout.defaultRemote"), std::string::npos);
  w.app().command_output.reset();
  w.render();
  ASSERT_TRUE(w.click("git.branch.detach:two/maint"));
  EXPECT_EQ(head_of(repo), "");
  EXPECT_EQ(repo.git("rev-parse HEAD"), repo.git("rev-parse two/maint"));
}

// The form saves what git stash push -u saves, with the typed message, and
// closes; Cancel closes it saving nothing.
TEST(BranchesScreen, TheStashFormSavesWithItsMessageAndUntrackedFiles) {
  test::TestRepo repo;
  repo.commit_file("f.txt", "base\n", "base");
  repo.write("f.txt", "edited\n");
  repo.write("new.txt", "untracked\n");
  Window w(test::app_on(repo.root()));
  w.key(vanto_ui::Key::Character, "3");
  ASSERT_TRUE(w.click("git.stash.open-form"));
  ASSERT_TRUE(w.node("git.stash-message"));
  EXPECT_EQ(w.app().focused_input, Input::StashMessage);
  ASSERT_TRUE(w.click("git.stash.cancel"));
  EXPECT_FALSE(w.node("git.stash-message"));
  EXPECT_EQ(repo.try_git("stash list").out, "");

  ASSERT_TRUE(w.click("git.stash.open-form"));
  ASSERT_TRUE(w.click("git.stash.include-untracked"));
  EXPECT_TRUE(w.node("git.stash.include-untracked")->selected);
  ASSERT_TRUE(w.click("git.stash-message"));
  for (const char* c : {"w", "i", "p"}) w.key(vanto_ui::Key::Character, c);
  w.key(vanto_ui::Key::Enter);
  EXPECT_EQ(repo.git("stash list --format=%s"), "On main: wip\n");
  EXPECT_FALSE(repo.exists("new.txt"));
  EXPECT_EQ(repo.read("f.txt"), "base\n");
  EXPECT_FALSE(w.node("git.stash-message"));
  EXPECT_TRUE(w.node("git.stash.apply:0"));
  EXPECT_FALSE(w.app().notice);

  // Nothing left to save: git's words, and the form stays with its text.
  ASSERT_TRUE(w.click("git.stash.open-form"));
  w.key(vanto_ui::Key::Character, "x");
  ASSERT_TRUE(w.click("git.stash.save"));
  EXPECT_EQ(w.app().notice.value_or(""), "No local changes to save");
  EXPECT_TRUE(w.node("git.stash-message"));
  EXPECT_EQ(w.app().stash_input.text(), "x");
}

TEST(BranchesScreen, TheDeleteQuestionNamesTheBranchAndItsCommits) {
  test::TestRepo repo;
  repo.commit_file("f.txt", "1\n", "first");
  repo.git("checkout -q -b feature/x");
  for (const char* c : {"2\n", "3\n", "4\n"}) repo.commit_file("f.txt", c, c);
  repo.git("checkout -q main");
  Window w(test::app_on(repo.root()));
  w.key(vanto_ui::Key::Character, "3");
  ASSERT_TRUE(w.click("git.branch.delete:feature/x"));
  EXPECT_EQ(w.node("git.branch.delete:feature/x")->name, "Delete feature/x and its 3 unmerged commits?");
}

// A card with more rows than fit draws a scroll bar whose thumb follows the
// rows shown; a card whose rows all fit draws none.
TEST(BranchesScreen, ACardThatScrollsShowsItsScrollBar) {
  RepoSnapshot snap;
  snap.head_label = "main";
  for (int i = 0; i < 40; ++i) {
    BranchInfo b;
    b.name = "branch-" + std::to_string(i);
    b.target_short = "1234567";
    b.is_head = i == 0;
    snap.branches.push_back(std::move(b));
  }
  TagInfo tag;
  tag.name = "v1";
  tag.target_short = "1234567";
  snap.tags.push_back(std::move(tag));
  Window w(std::make_unique<SelvaneApp>(std::move(snap)));
  w.key(vanto_ui::Key::Character, "3");
  const auto strip = [&](size_t card) {
    const vanto_ui::Rect in = w.view().cards[card].inner;
    return vanto_ui::Rect{in.x1 - 9, in.y0 + 4, in.x1 - 3, in.y1 - 2};
  };
  const auto half = [](vanto_ui::Rect r, bool top) {
    const double mid = (r.y0 + r.y1) / 2;
    return top ? vanto_ui::Rect{r.x0, r.y0, r.x1, mid} : vanto_ui::Rect{r.x0, mid, r.x1, r.y1};
  };
  ASSERT_LT(w.view().cards[0].visible, 40u);
  auto pixels = w.pixels();
  EXPECT_GT(test::count_ink(pixels, half(strip(0), true)), 0) << "no thumb at the top of the list";
  EXPECT_EQ(test::count_ink(pixels, half(strip(0), false)), 0);
  EXPECT_EQ(test::count_ink(pixels, strip(1)), 0) << "a card whose rows fit shows a scroll bar";
  const auto c = w.view().cards[0].inner.center();
  w.scroll(c.x, c.y, -100000);
  pixels = w.pixels();
  EXPECT_EQ(test::count_ink(pixels, half(strip(0), true)), 0);
  EXPECT_GT(test::count_ink(pixels, half(strip(0), false)), 0) << "the thumb did not follow the rows";
}
