// Typing in the real window: keys sent through the X server while the
// commit message has the focus are the message's, whatever they would mean
// to the screen, and an operation on a file leaves that file selected.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixture.h"
#include "live_window.h"
#include "window_waits.h"

namespace selvane::test {
namespace {

void click_at(LiveWindow& w, const std::string& element) {
  const auto r = w.locate(element);
  ASSERT_TRUE(r) << "no element " << element;
  w.click(r->center().x, r->center().y);
}

void ctrl_enter(LiveWindow& w) {
  w.hold("Control_L", true);
  w.key("Return");
  w.hold("Control_L", false);
}

bool inside(const vanto_ui::Rect& inner, const vanto_ui::Rect& outer) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

std::string trimmed_git(const TestRepo& repo, const std::string& args) { return trimmed(repo.git(args)); }

TEST(RealWindowTyping, EnterAndTheScreenKeysInTheMessageAreTextAndCtrlEnterCommitsItWhole) {
  XServer x;
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.commit_file("c.txt", "c\n", "base of c");
  repo.write("a.txt", "a edited\n");
  repo.write("c.txt", "c edited\n");
  repo.git("add a.txt");
  LiveWindow w(x, SELVANE_BINARY, repo.root());
  if (::testing::Test::HasFailure()) return;

  click_at(w, "git.commit-message");
  ASSERT_EQ(w.settle().differing, 0);
  const QImage before = w.grab();
  // "d" would switch the diff layout, Space stage c.txt, "2" and "3" change
  // the screen: here they are letters of the message.
  w.type("fix the redraw");
  w.key("Return");
  w.key("Return");
  w.type("the body d 2 3");
  w.key("Return");
  w.type("more d");
  ASSERT_EQ(w.settle().differing, 0);
  EXPECT_EQ(trimmed_git(repo, "rev-list --count HEAD"), "2") << "Enter committed";
  EXPECT_EQ(trimmed_git(repo, "diff --cached --name-only"), "a.txt") << "Space staged a file";
  EXPECT_TRUE(selected(w, "git.screen.changes"));
  EXPECT_TRUE(selected(w, "git.commit-message")) << "the message box lost the focus";
  const PixelDiff typed = compare_pixels(before, w.grab());
  const auto box = w.locate("git.commit-message");
  const auto commit = w.locate("git.changes.commit");  // enabled by the text
  ASSERT_TRUE(box && commit);
  const vanto_ui::Rect allowed{std::min(box->x0, commit->x0), box->y0, std::max(box->x1, commit->x1), commit->y1};
  EXPECT_GT(typed.differing, 100) << "the typed text is not on screen";
  EXPECT_TRUE(inside(typed.box, allowed)) << "something besides the message changed on screen: " << typed.box.x0 << ","
                                          << typed.box.y0 << " to " << typed.box.x1 << "," << typed.box.y1;

  ctrl_enter(w);
  EXPECT_TRUE(comes_true([&] { return trimmed_git(repo, "rev-list --count HEAD") == "3"; }));
  EXPECT_EQ(trimmed_git(repo, "log -1 --format=%B"), "fix the redraw\n\nthe body d 2 3\nmore d");
  EXPECT_EQ(trimmed_git(repo, "diff --cached --name-only"), "");
  ASSERT_EQ(w.settle().differing, 0);
  // The box is empty and still has the focus: what comes next is typed.
  EXPECT_TRUE(selected(w, "git.screen.changes")) << "the commit switched the screen";
  EXPECT_TRUE(selected(w, "git.commit-message")) << "the commit took the focus from the box";
  const QImage empty_box = w.grab(*box);
  w.type("d 2");
  ASSERT_EQ(w.settle().differing, 0);
  EXPECT_TRUE(selected(w, "git.screen.changes"));
  EXPECT_GT(compare_pixels(empty_box, w.grab(*box)).differing, 50) << "keys after the commit were not typed";
  EXPECT_EQ(trimmed_git(repo, "diff --cached --name-only"), "");
}

// Ten changed files of two hunks each.
void ten_files_of_two_hunks(TestRepo& repo) {
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += "line " + std::to_string(i) + "\n";
  for (int f = 0; f < 10; ++f) repo.write("f" + std::to_string(f) + ".txt", lines);
  repo.git("add -A");
  repo.git("commit -q -m base");
  std::string edited = lines;
  edited.replace(0, 6, "FIRST\n");
  edited.replace(edited.rfind("line 30"), 7, "LAST 30");
  for (int f = 0; f < 10; ++f) repo.write("f" + std::to_string(f) + ".txt", edited);
}

TEST(RealWindowTyping, StagingAHunkOfTheThirdFileOfTenKeepsItSelected) {
  XServer x;
  TestRepo repo;
  ten_files_of_two_hunks(repo);
  LiveWindow w(x, SELVANE_BINARY, repo.root());
  if (::testing::Test::HasFailure()) return;

  click_at(w, "git.change.open:Unstaged:f2.txt");
  ASSERT_TRUE(comes_true([&] { return selected(w, "git.change.open:Unstaged:f2.txt"); }));
  ASSERT_EQ(w.settle().differing, 0);
  const auto button = w.locate("git.hunk:0:Toggle");
  ASSERT_TRUE(button);
  w.click(button->center().x, button->center().y);
  ASSERT_TRUE(comes_true([&] { return trimmed_git(repo, "diff --cached --name-only") == "f2.txt"; }));
  EXPECT_NE(repo.git("diff --cached").find("+FIRST"), std::string::npos);
  EXPECT_EQ(repo.git("diff --cached").find("LAST 30"), std::string::npos);
  ASSERT_EQ(w.settle().differing, 0);
  EXPECT_TRUE(selected(w, "git.change.open:Unstaged:f2.txt")) << "the selection left the file the hunk was of";
  EXPECT_FALSE(selected(w, "git.change.open:Unstaged:f0.txt"));
  EXPECT_EQ(w.accessible_name("git.hunk:0:Toggle"), "Stage hunk");

  // The pointer has not moved: a second press there stages the rest of the
  // same file, and the selection then goes to the next file of the list.
  LiveWindow::pause_between_clicks();
  const auto again = w.locate("git.hunk:0:Toggle");
  ASSERT_TRUE(again);
  w.click(again->center().x, again->center().y);
  ASSERT_TRUE(comes_true([&] { return repo.git("diff --name-only").find("f2.txt") == std::string::npos; }));
  EXPECT_EQ(trimmed_git(repo, "diff --cached --name-only"), "f2.txt");
  ASSERT_EQ(w.settle().differing, 0);
  EXPECT_TRUE(selected(w, "git.change.open:Unstaged:f3.txt")) << "the next row of the list is not selected";
}

}  // namespace
}  // namespace selvane::test
