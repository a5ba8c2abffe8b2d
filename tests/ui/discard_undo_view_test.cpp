// The undo of discards in the window: the notice's Undo and Ctrl+Z, the
// "Recently Discarded" list with its Restore rows, and the sample's shot.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "main/shots.h"
#include "repo/ops/discard_record.h"
#include "ui_fixture.h"

using namespace selvane;
using test::TestRepo;
using test::Window;
using vanto_ui::Key;

namespace {

const vanto_ui::Modifiers kCtrl{false, true, false, false};

// Discards the selected file as a person does: Delete asks, Delete again discards.
void discard_selected(Window& w) {
  w.key(Key::Delete);
  w.key(Key::Delete);
}

}  // namespace

TEST(DiscardUndoView, CtrlZUndoesTheDiscardTheNoticeNames) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.commit_file("b.txt", "b\n", "more");
  repo.write("a.txt", "A\n");
  repo.write("b.txt", "B\n");
  Window w(test::app_on(repo.root()));
  EXPECT_EQ(w.node("git.undo-discard"), nullptr);
  discard_selected(w);  // a.txt, the first unstaged file
  ASSERT_EQ(repo.read("a.txt"), "a\n");
  ASSERT_NE(w.node("git.undo-discard"), nullptr);
  EXPECT_EQ(w.node("git.status")->name, "Discarded a.txt");
  discard_selected(w);  // now b.txt
  ASSERT_EQ(repo.read("b.txt"), "b\n");
  EXPECT_EQ(w.node("git.status")->name, "Discarded b.txt");

  w.key_with(Key::Character, "z", kCtrl);
  EXPECT_EQ(repo.read("b.txt"), "B\n");
  EXPECT_EQ(repo.read("a.txt"), "a\n");  // only the discard the notice named
  EXPECT_EQ(w.node("git.undo-discard"), nullptr);
  w.key_with(Key::Character, "z", kCtrl);  // no notice now: nothing more comes back
  EXPECT_EQ(repo.read("a.txt"), "a\n");

  // The older discard is still in the list, and comes back from there.
  const auto& list = w.app().discards;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(w.node("git.discarded.restore:" + list[0].id), nullptr);  // undone: no Restore
  const std::string older = "git.discarded.restore:" + list[1].id;
  ASSERT_NE(w.node(older), nullptr);
  EXPECT_EQ(w.node(older)->name, "Restore a.txt");
  ASSERT_TRUE(w.click(older));
  EXPECT_EQ(repo.read("a.txt"), "A\n");
  EXPECT_EQ(w.node(older), nullptr);
}

TEST(DiscardUndoView, AChangedFileIsNotOverwrittenFromTheList) {
  TestRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.write("a.txt", "A\n");
  Window w(test::app_on(repo.root()));
  discard_selected(w);
  repo.write("a.txt", "typed after the discard\n");
  ASSERT_TRUE(w.click("git.discarded.restore:" + w.app().discards[0].id));
  EXPECT_EQ(repo.read("a.txt"), "typed after the discard\n");
  EXPECT_EQ(w.node("git.status")->name.rfind("a.txt changed since it was discarded; nothing was restored", 0), 0u);
}

TEST(DiscardUndoView, TheUndoShotShowsTheNoticeAndTheList) {
  test::EnvGuard env;
  env.set("SELVANE_REPO", std::nullopt);
  Window w(shots::make_shot_app(false, "undo"));
  const auto* undo = w.node("git.undo-discard");
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(w.node("git.status")->name, "Discarded src/render/frame.rs");
  EXPECT_NE(w.node("git.discarded.restore:" + w.app().discards[1].id), nullptr);
  EXPECT_EQ(w.node("git.discarded.restore:" + w.app().discards[2].id), nullptr);  // undone already
  // The other shots are as they were: no list where nothing was discarded.
  Window plain(shots::make_shot_app(false, "changes"));
  EXPECT_EQ(plain.node("git.undo-discard"), nullptr);
  EXPECT_TRUE(plain.app().discards.empty());
}
