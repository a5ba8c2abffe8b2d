// A commit's own diff in the window and through automation: the selected
// commit lists its files, a file opens its diff against the first parent in
// both layouts with no stage, unstage or discard control anywhere, and Close,
// Escape or another commit put the list back.
#include <gtest/gtest.h>

#include "actions/catalogue.h"
#include "app/action_kind.h"
#include "app_fixture.h"
#include "automation/action_host.h"
#include "repo/diff/commit_diff.h"
#include "ui_fixture.h"

using namespace selvane;
using test::TestRepo;
using test::trimmed;
using test::Window;

namespace {

// Three commits; the newest renames a file and edits another.
void history(TestRepo& repo) {
  repo.commit_file("a.txt", "one\ntwo\nthree\n", "first");
  repo.commit_file("b.txt", "b 1\nb 2\nb 3\nb 4\nb 5\n", "second");
  repo.git("mv b.txt c.txt");
  repo.write("a.txt", "one\nTWO\nthree\n");
  repo.git("add -A");
  repo.git("commit -q -m third");
}

// Every control a diff of the working tree has, by id prefix.
size_t change_controls(const vanto_ui::a11y::AccessNode& node) {
  size_t n = node.id.starts_with("git.hunk:") || node.id == "git.discard-file" ? 1 : 0;
  for (const auto& c : node.children) n += change_controls(c);
  return n;
}

}  // namespace

TEST(CommitDiffWindow, AFileOfTheSelectedCommitShowsItsDiffReadOnly) {
  TestRepo repo;
  history(repo);
  const std::string head = trimmed(repo.git("rev-parse HEAD"));
  Window w(test::app_on(repo.root()));
  w.key(vanto_ui::Key::Character, "2");
  ASSERT_TRUE(w.node("git.commit-file:a.txt"));
  ASSERT_TRUE(w.node("git.commit-file:c.txt"));
  EXPECT_EQ(w.node("git.commit-file:b.txt"), nullptr);  // renamed: listed under its new name
  ASSERT_TRUE(w.click("git.commit-file:c.txt"));
  ASSERT_TRUE(w.app().commit_view.diff);
  const auto expected = commit_file_diff(repo.root(), head, w.app().commit_view.files[*w.app().commit_view.open_file]);
  ASSERT_TRUE(expected);
  EXPECT_EQ(*w.app().commit_view.diff, *expected);
  EXPECT_EQ(expected->old_path, "b.txt");
  EXPECT_TRUE(w.node("git.commit-file:c.txt")->selected);
  EXPECT_TRUE(w.view().hunk_hits.empty());
  EXPECT_EQ(change_controls(w.tree()), 0u);
  w.key(vanto_ui::Key::Character, "d");  // split
  EXPECT_TRUE(w.app().commit_view.diff);
  EXPECT_EQ(change_controls(w.tree()), 0u);
  w.key(vanto_ui::Key::Character, "d");

  ASSERT_TRUE(w.click("git.commit-diff.close"));
  EXPECT_FALSE(w.app().commit_view.diff);
  ASSERT_TRUE(w.click("git.commit-file:a.txt"));
  EXPECT_TRUE(w.app().commit_view.diff);
  w.key(vanto_ui::Key::Escape);
  EXPECT_FALSE(w.app().commit_view.diff);
  ASSERT_TRUE(w.click("git.commit-file:a.txt"));
  w.key(vanto_ui::Key::Down);  // another commit: its own files, no diff open
  EXPECT_FALSE(w.app().commit_view.diff);
  ASSERT_TRUE(w.node("git.commit-file:b.txt"));
  EXPECT_EQ(w.node("git.commit-file:a.txt"), nullptr);
}

TEST(CommitDiffWindow, ARootCommitIsDiffedAgainstTheEmptyTree) {
  TestRepo repo;
  history(repo);
  Window w(test::app_on(repo.root()));
  w.key(vanto_ui::Key::Character, "2");
  w.key(vanto_ui::Key::Down);
  w.key(vanto_ui::Key::Down);
  ASSERT_TRUE(w.click("git.commit-file:a.txt"));
  ASSERT_TRUE(w.app().commit_view.diff);
  EXPECT_TRUE(w.app().commit_view.diff->is_new);
  EXPECT_EQ(w.app().commit_view.files[0].added, 3u);
}

TEST(CommitDiffAutomation, TheCommitListsItsFilesAndOpensOne) {
  TestRepo repo;
  history(repo);
  const std::string head = trimmed(repo.git("rev-parse HEAD"));
  vanto_ui::persist::Document doc;
  WindowApp win(test::app_on(repo.root()));
  win.sync_document(doc);
  vanto_ui::app::ActionRegistry registry;
  app::register_action_kind(registry);
  using vanto_ui::action_host::InvokeResult;
  auto r = vanto_ui::action_host::invoke(win, doc, registry, "selvane.commit:" + head, "open", {}, false);
  ASSERT_EQ(r.kind, InvokeResult::Ok) << r.text;
  win.sync_document(doc);
  const auto roots = win.resources(doc);
  const auto* commit = vanto_actions::resource::find_resource(roots, "selvane.commit:" + head);
  ASSERT_TRUE(commit);
  ASSERT_EQ(commit->children.size(), 2u);
  const std::string file_id = "selvane.commit-file:" + head + ":" + actions::hex("c.txt");
  ASSERT_TRUE(commit->find(file_id));
  r = vanto_ui::action_host::invoke(win, doc, registry, file_id, "open", {}, false);
  ASSERT_EQ(r.kind, InvokeResult::Ok) << r.text;
  ASSERT_TRUE(win.app().commit_view.diff);
  EXPECT_EQ(win.app().commit_view.diff->path, "c.txt");
  EXPECT_EQ(win.app().screen, app::Screen::History);
}
