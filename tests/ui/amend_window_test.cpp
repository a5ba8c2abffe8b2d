// Amend in the window and from automation, on real repositories: the box
// shows the last message and gives the typed text back, a pushed commit is
// rewritten only on a second, separate press after the question was shown,
// and nothing is amended that the user did not see.
#include <gtest/gtest.h>

#include "actions/catalogue.h"
#include "app/action_kind.h"
#include "app_fixture.h"
#include "automation/action_host.h"
#include "ui_fixture.h"

using namespace selvane;
using test::TestRepo;
using test::trimmed;
using test::Window;

namespace {

// Two commits, the second with a body; pushed to a bare origin when asked.
void two_commits(TestRepo& repo, bool pushed) {
  // The second commit's subject is "second" and its body is "the body". The amend box later shows
  // this as "second\n\nthe body".
  repo.commit_file("f.txt", "1\n", "first");
  repo.write("f.txt", "2\n");
  repo.git("add f.txt");
  repo.git("commit -q -m second -m 'the body'");
  if (!pushed) return;
  // push -u makes origin/main track main, which is what makes the last commit count as pushed.
  repo.git("init -q --bare .git/origin.git");
  repo.git("remote add origin .git/origin.git");
  repo.git("push -qu origin main 2>/dev/null");
}

std::string commit_button_name(Window& w) {
  // Gives an empty name when the button is absent, so the checks fail instead of dereferencing
  // null.
  const auto* n = w.node("git.changes.commit");
  return n ? n->name : std::string();
}

}  // namespace

TEST(AmendWindow, TheToggleShowsTheLastMessageAndGivesTheTypedTextBack) {
  TestRepo repo;
  two_commits(repo, false);
  Window w(test::app_on(repo.root()));
  ASSERT_TRUE(w.click("git.commit-message"));
  w.app().commit_input.set_text("half a thought");
  ASSERT_TRUE(w.click("git.changes.amend"));
  EXPECT_TRUE(w.node("git.changes.amend")->selected);
  EXPECT_EQ(w.app().commit_input.text(), "second\n\nthe body");
  // With nothing staged, an amend may still change the message.
  EXPECT_EQ(commit_button_name(w), "Amend the last commit with the staged changes");
  ASSERT_TRUE(w.click("git.changes.amend"));
  EXPECT_FALSE(w.node("git.changes.amend")->selected);
  EXPECT_EQ(w.app().commit_input.text(), "half a thought");
  EXPECT_EQ(w.node("git.changes.commit"), nullptr);  // nothing staged: no commit
}

TEST(AmendWindow, CommitReplacesTheLastCommit) {
  TestRepo repo;
  two_commits(repo, false);
  // HEAD~ is recorded so the test can check that the amend replaced the last commit instead of
  // adding one on top.
  const std::string parent = trimmed(repo.git("rev-parse HEAD~"));
  repo.write("g.txt", "new\n");
  repo.git("add g.txt");
  Window w(test::app_on(repo.root()));
  ASSERT_TRUE(w.click("git.changes.amend"));
  w.app().commit_input.set_text("second, with g");
  // Render after typing so that the commit button node exists before it is clicked.
  w.render();
  ASSERT_TRUE(w.click("git.changes.commit"));
  EXPECT_EQ(w.app().notice, std::nullopt);
  EXPECT_EQ(repo.git("log --format=%s"), "second, with g\nfirst\n");
  EXPECT_EQ(trimmed(repo.git("rev-parse HEAD~")), parent);
  // The rewritten commit holds both f.txt from the original and the newly staged g.txt.
  EXPECT_EQ(repo.git("show --format= --name-only HEAD"), "f.txt\ng.txt\n");
  EXPECT_FALSE(w.app().amend);
  EXPECT_EQ(w.app().screen, app::Screen::Changes);
}

TEST(AmendWindow, APushedCommitIsRewrittenOnlyOnASecondSeparatePress) {
  TestRepo repo;
  two_commits(repo, true);
  const std::string pushed = trimmed(repo.git("rev-parse HEAD"));
  Window w(test::app_on(repo.root()));
  ASSERT_TRUE(w.click("git.changes.amend"));
  w.app().commit_input.set_text("second, reworded");
  w.render();
  // The centre is captured once, so every later press lands on the same button.
  const auto button = w.node("git.changes.commit")->rect.center();
  // A double-click asks and the question stands; nothing is rewritten.
  w.send_press(button.x, button.y, 1);
  // This press carries click count 2. Being part of the double-click that asked the question, it
  // must not confirm it.
  w.send_press(button.x, button.y, 2);
  w.render();
  EXPECT_EQ(trimmed(repo.git("rev-parse HEAD")), pushed);
  ASSERT_TRUE(w.app().notice);
  EXPECT_NE(w.app().notice->find("is already on origin/main"), std::string::npos) << *w.app().notice;
  EXPECT_EQ(commit_button_name(w), "Rewrite the pushed commit");
  // A lone press with count 2 still counts as part of a double-click and is refused.
  w.send_press(button.x, button.y, 2);  // the second press of another double-click
  w.render();
  EXPECT_EQ(trimmed(repo.git("rev-parse HEAD")), pushed);
  // Anything else clicked drops the question; Commit then asks again.
  ASSERT_TRUE(w.click("git.commit-message"));
  ASSERT_TRUE(w.click("git.changes.commit"));
  EXPECT_EQ(trimmed(repo.git("rev-parse HEAD")), pushed);
  ASSERT_TRUE(w.click("git.changes.commit"));
  EXPECT_NE(trimmed(repo.git("rev-parse HEAD")), pushed);
  EXPECT_EQ(repo.git("log -1 --format=%s"), "second, reworded\n");
  // The remote is untouched: origin/main still names the old commit.
  EXPECT_EQ(trimmed(repo.git("rev-parse origin/main")), pushed);
}

TEST(AmendWindow, ACommitMadeAfterTheToggleIsNotAmended) {
  TestRepo repo;
  two_commits(repo, false);
  Window w(test::app_on(repo.root()));
  ASSERT_TRUE(w.click("git.changes.amend"));
  // The commit is made outside the window after the toggle, so HEAD no longer matches the commit
  // the box showed.
  const std::string newer = repo.commit_file("h.txt", "h\n", "made in a terminal");
  ASSERT_TRUE(w.click("git.changes.commit"));
  EXPECT_EQ(w.app().notice, "the last commit changed since it was shown; nothing was done");
  EXPECT_EQ(trimmed(repo.git("rev-parse HEAD")), newer);
  EXPECT_EQ(repo.git("log -1 --format=%s"), "made in a terminal\n");
}

TEST(AmendWindow, AMergeCommitCannotBeAmended) {
  TestRepo repo;
  two_commits(repo, false);
  repo.git("checkout -q -b side HEAD~");
  repo.commit_file("s.txt", "s\n", "side");
  repo.git("checkout -q main");
  repo.git("merge -q --no-ff -m merged side");
  Window w(test::app_on(repo.root()));
  // Text typed before a refused toggle is kept as it was.
  w.app().commit_input.set_text("typed");
  ASSERT_TRUE(w.click("git.changes.amend"));
  EXPECT_FALSE(w.app().amend);
  EXPECT_EQ(w.app().notice, "cannot amend a merge commit");
  EXPECT_EQ(w.app().commit_input.text(), "typed");
}

TEST(AmendAutomation, CommitWithAmendTrue) {
  TestRepo repo;
  two_commits(repo, true);
  const std::string pushed = trimmed(repo.git("rev-parse HEAD"));
  vanto_ui::persist::Document doc;
  WindowApp win(test::app_on(repo.root()));
  // Fills the document so that resources(doc) can list the repository; its id addresses the commit
  // action.
  win.sync_document(doc);
  vanto_ui::app::ActionRegistry registry;
  app::register_action_kind(registry);
  const std::string repo_id = win.resources(doc)[0].id;
  using vanto_ui::action_host::InvokeResult;
  auto invoke = [&](vanto_actions::Arguments args) {
    return vanto_ui::action_host::invoke(win, doc, registry, repo_id, "commit", std::move(args), false);
  };
  // amend accepts only the literal words true or false.
  auto r = invoke({{"value", "reworded"}, {"amend", "yes"}});
  EXPECT_EQ(r.kind, InvokeResult::Failed);
  EXPECT_EQ(r.text, "amend must be true or false, not 'yes'");
  r = invoke({{"value", "reworded"}, {"amend", "true"}});
  EXPECT_EQ(r.kind, InvokeResult::Failed);
  // A pushed commit is refused unless rewrite-pushed is also true, as in the next call.
  EXPECT_EQ(r.text, "the last commit is already on origin/main; amending it rewrites a pushed commit");
  EXPECT_EQ(trimmed(repo.git("rev-parse HEAD")), pushed);
  r = invoke({{"value", "reworded"}, {"amend", "true"}, {"rewrite-pushed", "true"}});
  EXPECT_EQ(r.kind, InvokeResult::Ok) << r.text;
  EXPECT_EQ(repo.git("log --format=%s"), "reworded\nfirst\n");
  // Without amend nothing is staged, so a plain commit is refused as before.
  r = invoke({{"value", "more"}});
  EXPECT_EQ(r.kind, InvokeResult::Failed);
  EXPECT_EQ(r.text, "there are no staged changes to commit");
}
