// Picking lines of the diff in the window (pointer, drag and keys, unified
// and split) and staging, unstaging or discarding them, against git.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "main/shots.h"
#include "ui_fixture.h"

using namespace selvane;
using test::TestRepo;
using test::Window;
using vanto_ui::Key;

namespace {

// The FileDiff of f.txt: four header lines, the "@@" line (4), then
//   5 " one"  6 "-two"  7 "+TWO"  8 " three"  9 " four"  10 "-five"
//   11 "+FIVE"  12 " six"  13 "+seven"
constexpr const char* kBase = "one\ntwo\nthree\nfour\nfive\nsix\n";
constexpr const char* kEdited = "one\nTWO\nthree\nfour\nFIVE\nsix\nseven\n";
const vanto_ui::Modifiers kShift{true, false, false, false};

void make_repo(TestRepo& repo) {
  repo.commit_file("f.txt", kBase, "base");
  repo.write("f.txt", kEdited);
}

// Where line `line` of the FileDiff was drawn, as a pointer would find it.
vanto_ui::Point line_point(Window& w, size_t line) {
  for (const auto& hit : w.view().line_hits)
    if (hit.line == line) return hit.rect.center();
  ADD_FAILURE() << "line " << line << " was not drawn as a pickable line";
  return {-1, -1};
}

void press(Window& w, vanto_ui::Point p, vanto_ui::Modifiers mods = {}) {
  w.harness().send(vanto_ui::PointerEvent{vanto_ui::PointerKind::Press, p.x, p.y, 1, 1, mods});
  w.harness().send(vanto_ui::PointerEvent{vanto_ui::PointerKind::Release, p.x, p.y, 1, 1, mods});
  w.render();
}

}  // namespace

TEST(LinePickingView, ClickAndShiftClickThenStageLinesInBothLayouts) {
  for (const app::DiffLayout layout : {app::DiffLayout::Unified, app::DiffLayout::Split}) {
    SCOPED_TRACE(layout == app::DiffLayout::Split ? "split" : "unified");
    TestRepo repo;
    make_repo(repo);
    Window w(test::app_on(repo.root()));
    w.app().settings.diff_layout = layout;
    w.render();
    EXPECT_EQ(w.node("git.lines:0:Toggle"), nullptr);  // nothing picked, no line buttons
    auto context = line_point(w, 7);                   // the row below holds " three", a context line
    context.y += w.view().diff_metrics.line_height;
    press(w, context);
    EXPECT_TRUE(w.app().line_selection.lines.empty());
    press(w, line_point(w, 10));
    press(w, line_point(w, 11), kShift);
    EXPECT_EQ(w.app().line_selection.lines, (std::vector<size_t>{10, 11}));
    const auto* stage = w.node("git.lines:0:Toggle");
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->name, "Stage lines");
    ASSERT_TRUE(w.click("git.lines:0:Toggle"));
    EXPECT_EQ(repo.git("show :f.txt"), "one\ntwo\nthree\nfour\nFIVE\nsix\n");
    // The diff on screen changed: nothing is picked any more.
    EXPECT_TRUE(w.app().line_selection.lines.empty());
    EXPECT_EQ(w.node("git.lines:0:Toggle"), nullptr);
  }
}

TEST(LinePickingView, KeysMoveTheCursorAndPickLinesThenUnstage) {
  TestRepo repo;
  make_repo(repo);
  repo.git("add f.txt");
  Window w(test::app_on(repo.root()));
  ASSERT_EQ(w.app().selected_area, 0);  // the staged f.txt
  w.key(Key::Right);                    // cursor on the first changed line, "-two"
  EXPECT_EQ(w.app().line_selection.cursor, std::optional<size_t>(6));
  w.key(Key::Down);  // "+TWO"
  w.key(Key::Down);  // "-five": context lines are passed over
  EXPECT_EQ(w.app().line_selection.cursor, std::optional<size_t>(10));
  w.key(Key::Character, " ");
  w.key(Key::Down);
  w.key(Key::Down);  // "+seven"
  w.key(Key::Character, " ");
  w.key(Key::Down);  // stays on the last changed line
  EXPECT_EQ(w.app().line_selection.cursor, std::optional<size_t>(13));
  EXPECT_EQ(w.app().line_selection.lines, (std::vector<size_t>{10, 13}));
  // Space went to the lines, not to the file: f.txt is still staged.
  EXPECT_EQ(repo.git("show :f.txt"), kEdited);
  ASSERT_NE(w.node("git.lines:0:Toggle"), nullptr);
  EXPECT_EQ(w.node("git.lines:0:Toggle")->name, "Unstage lines");
  EXPECT_EQ(w.node("git.lines:0:Discard"), nullptr);  // staged: no discard
  ASSERT_TRUE(w.click("git.lines:0:Toggle"));
  // "five" is back beside the still staged "FIVE", and "seven" is gone.
  EXPECT_EQ(repo.git("show :f.txt"), "one\nTWO\nthree\nfour\nfive\nFIVE\nsix\n");

  // Escape drops the cursor and the picked lines; Space stages the file again.
  w.key(Key::Right);
  w.key(Key::Character, " ");
  EXPECT_FALSE(w.app().line_selection.lines.empty());
  w.key(Key::Escape);
  EXPECT_TRUE(w.app().line_selection.lines.empty());
  EXPECT_FALSE(w.app().line_selection.cursor);
}

TEST(LinePickingView, ADragPicksTheRunAndDiscardAsksThenUndoes) {
  TestRepo repo;
  make_repo(repo);
  Window w(test::app_on(repo.root()));
  const auto from = line_point(w, 6), to = line_point(w, 11);
  w.harness().send(vanto_ui::PointerEvent{vanto_ui::PointerKind::Press, from.x, from.y, 1, 1, {}});
  w.move(to.x, to.y);
  w.harness().send(vanto_ui::PointerEvent{vanto_ui::PointerKind::Release, to.x, to.y, 1, 1, {}});
  w.render();
  EXPECT_EQ(w.app().line_selection.lines, (std::vector<size_t>{6, 7, 10, 11}));
  w.move(line_point(w, 13).x, line_point(w, 13).y);  // released: moving picks nothing more
  EXPECT_EQ(w.app().line_selection.lines.size(), 4u);

  ASSERT_TRUE(w.click("git.lines:0:Discard"));  // asks first
  EXPECT_EQ(repo.read("f.txt"), kEdited);
  EXPECT_EQ(w.node("git.lines:0:Discard")->name, "Discard lines");
  ASSERT_TRUE(w.click("git.lines:0:Discard"));
  EXPECT_EQ(repo.read("f.txt"), "one\ntwo\nthree\nfour\nfive\nsix\nseven\n");
  EXPECT_EQ(w.node("git.status")->name, "Discarded f.txt");
  w.key_with(Key::Character, "z", {false, true, false, false});
  EXPECT_EQ(repo.read("f.txt"), kEdited);
}

TEST(LinePickingView, TheShotShowsPickedLinesAndTheirButtons) {
  test::EnvGuard env;
  env.set("SELVANE_REPO", std::nullopt);
  Window w(shots::make_shot_app(false, "line-selection"));
  EXPECT_EQ(w.app().line_selection.lines.size(), 3u);
  ASSERT_NE(w.node("git.lines:0:Toggle"), nullptr);
  ASSERT_NE(w.node("git.lines:0:Discard"), nullptr);
  // The sample stages lines as it stages hunks: the whole file moves.
  const size_t staged = w.app().snapshot.staged.size();
  ASSERT_TRUE(w.click("git.lines:0:Toggle"));
  EXPECT_EQ(w.app().snapshot.staged.size(), staged + 1);
}
