// Layout mends found by using the window on real repositories: keyboard
// selection keeps the row in view, the graph leaves room for the text, the
// cards scroll to every row, narrow and wide windows stay readable.

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "pixel_ink.h"
#include "sample/sample_snapshot.h"
#include "snapshot_print.h"
#include "toolkit/theme.h"
#include "ui/history_view.h"
#include "ui_fixture.h"
#include "wide_history.h"

using namespace selvane;
using test::Window;
using vanto_ui::Rect;

namespace {

bool inside(const Rect& inner, const Rect& outer) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

}  // namespace

TEST(WindowKeys, SelectionScrollsIntoViewInBothLists) {
  test::TestRepo repo;
  repo.commit_file("base.txt", "base\n", "base");
  for (int i = 0; i < 40; ++i) repo.write("f" + std::to_string(100 + i) + ".txt", "new\n");
  Window w(test::app_on(repo.root()), 1280, 500);
  for (int i = 0; i < 39; ++i) w.key(vanto_ui::Key::Down);
  const auto* last = w.node("git.change.open:Untracked:f139.txt");
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->selected);
  EXPECT_TRUE(inside(last->rect, w.view().list_region));
  for (int i = 0; i < 39; ++i) w.key(vanto_ui::Key::Up);
  const auto* first = w.node("git.change.open:Untracked:f100.txt");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->selected);
  EXPECT_TRUE(inside(first->rect, w.view().list_region));

  test::TestRepo wide;
  make_wide_history(wide, {20, 6, 0});
  Window h(test::app_on(wide.root()));
  h.key(vanto_ui::Key::Character, "2");
  for (int i = 0; i < 100; ++i) h.key(vanto_ui::Key::Down);
  const auto& commit = h.app().snapshot.commits.at(100);
  const auto* row = h.node("git.commit:" + commit.id);
  ASSERT_NE(row, nullptr) << "the selected commit is scrolled out of the list";
  EXPECT_TRUE(row->selected);
  EXPECT_TRUE(inside(row->rect, h.view().history_list_rect));
}

TEST(WindowKeys, HeldCtrlEnterCommitsOnce) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "b\n");
  repo.git("add a.txt");
  Window w(test::app_on(repo.root()));
  ASSERT_TRUE(w.click("git.commit-message"));
  for (const char* ch : {"f", "i", "x"}) w.key(vanto_ui::Key::Character, ch);
  const vanto_ui::Modifiers ctrl{false, true, false, false};
  const auto held_ctrl_enter = [&] {
    w.harness().send(vanto_ui::KeyEvent{vanto_ui::Key::Enter, "", ctrl, true, true});
    w.render();
  };
  held_ctrl_enter();  // auto-repeat alone does nothing
  EXPECT_EQ(test::trimmed(repo.git("rev-list --count HEAD")), "1");
  w.key_with(vanto_ui::Key::Enter, "", ctrl);
  held_ctrl_enter();
  EXPECT_EQ(test::trimmed(repo.git("rev-list --count HEAD")), "2");
  EXPECT_EQ(w.app().commit_input.text(), "") << "a held key typed into the emptied box";
}

TEST(WindowKeys, EverydayActionsOnTheSelectedFile) {
  using vanto_ui::Key;
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.commit_file("b.txt", "b\n", "second");
  repo.write("a.txt", "A\n");
  repo.write("b.txt", "B\n");
  Window w(test::app_on(repo.root()));
  using Selection = std::pair<uint8_t, size_t>;
  const auto selection = [&] { return Selection(w.app().selected_area, w.app().selected_index); };
  // Space stages the selected file and the selection walks on to the next
  // row of the list; once the list is empty it follows the file.
  w.key(Key::Character, " ");
  EXPECT_EQ(repo.git("diff --cached --name-only"), "a.txt\n");
  EXPECT_EQ(selection(), Selection(1, 0)) << "b.txt, the next unstaged row";
  w.key(Key::Character, " ");
  EXPECT_EQ(repo.git("diff --cached --name-only"), "a.txt\nb.txt\n");
  EXPECT_EQ(selection(), Selection(0, 1)) << "b.txt, followed to the staged list";
  // Unstaging walks the staged list the same way: the last row gives way to
  // the one before.
  w.key(Key::Character, " ");
  EXPECT_EQ(repo.git("diff --cached --name-only"), "a.txt\n");
  EXPECT_EQ(selection(), Selection(0, 0));
  w.key(Key::Character, " ");
  EXPECT_EQ(repo.git("diff --cached --name-only"), "");
  EXPECT_EQ(selection(), Selection(1, 0)) << "a.txt, followed back to the unstaged list";
  // Delete asks; a second Delete before the question was drawn does nothing,
  // a held Delete does nothing, a second one after it was drawn discards.
  w.send_key(Key::Delete);
  w.send_key(Key::Delete);
  EXPECT_EQ(repo.read("a.txt"), "A\n");
  w.render();
  w.repeated_key(Key::Delete);
  EXPECT_EQ(repo.read("a.txt"), "A\n");
  EXPECT_EQ(w.app().pending_discard.kind, app::PendingDiscard::WholeFile);
  w.key(Key::Delete);
  EXPECT_EQ(repo.read("a.txt"), "a\n");
  EXPECT_EQ(repo.read("b.txt"), "B\n");
  // Ctrl+Enter commits from anywhere on the screen once there is a message.
  w.key(Key::Character, " ");  // b.txt is selected now: stage it
  w.key(Key::Tab);
  EXPECT_EQ(w.app().focused_input, app::Input::CommitMessage);
  for (const char* ch : {"o", "k"}) w.key(Key::Character, ch);
  w.key(Key::Tab);
  EXPECT_EQ(w.app().focused_input, app::Input::None);
  w.key_with(Key::Enter, "", {false, true, false, false});
  EXPECT_EQ(test::trimmed(repo.git("log -1 --format=%s")), "ok");
  EXPECT_EQ(w.app().screen, app::Screen::Changes);
  w.key_with(Key::Tab, "", {true, false, false, false});  // Shift+Tab from no input: the last one
  EXPECT_EQ(w.app().focused_input, app::Input::CommitMessage);
}

TEST(WindowKeys, QuestionMarkShowsTheKeysAndAnyKeyClosesThem) {
  Window w(std::make_unique<app::SelvaneApp>(sample::sample_snapshot()));
  EXPECT_EQ(w.node("git.shortcuts"), nullptr);
  w.key(vanto_ui::Key::Character, "?");
  const auto* sheet = w.node("git.shortcuts");
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(sheet->description.find("Ctrl+Enter"), std::string::npos);
  EXPECT_GT(test::count_ink(w.pixels(), sheet->rect), 500);
  w.key(vanto_ui::Key::Character, "2");  // closes the sheet only
  EXPECT_EQ(w.node("git.shortcuts"), nullptr);
  EXPECT_EQ(w.app().screen, app::Screen::Changes);
}

TEST(WindowLayout, CurrentTabIsFilledToItsEdges) {
  Window w(std::make_unique<app::SelvaneApp>(sample::sample_snapshot()));
  const Rect tab = w.view().tab_rects[0].rect;
  const auto accent = vanto_ui::Theme::light().accent;
  const uint32_t expected = 0xff000000u | uint32_t(accent.r) << 16 | uint32_t(accent.g) << 8 | accent.b;
  const auto px = w.pixels();
  EXPECT_EQ(px.at(static_cast<int>(tab.x0) + 1, static_cast<int>(tab.center().y)), expected);
  EXPECT_EQ(px.at(static_cast<int>(tab.center().x), static_cast<int>(tab.y0) + 1), expected);
}

TEST(WindowLayout, RemoteButtonsInReadingOrderForAccessibility) {
  Window w(std::make_unique<app::SelvaneApp>(sample::sample_snapshot()));
  w.key(vanto_ui::Key::Character, "3");
  std::vector<std::string> order;
  for (const auto& n : w.tree().children)
    if (n.id.starts_with("git.remote.")) order.push_back(n.id);
  EXPECT_EQ(order, (std::vector<std::string>{"git.remote.fetch", "git.remote.pull", "git.remote.push"}));
}

TEST(WindowLayout, ReferenceLabelsReadOnEveryRowBackground) {
  for (const auto* th : {&vanto_ui::Theme::light(), &vanto_ui::Theme::dark()}) {
    const vanto_ui::Color selected = vanto_ui::Colors::lift(*th, 0.72);
    for (const auto bg : {th->page, selected}) {
      for (const auto kind : {RefLabelKind::Head, RefLabelKind::Branch, RefLabelKind::Remote}) {
        const auto style = ui::label_style(*th, kind);
        const auto fill = vanto_ui::mix(bg, style.fill, 1.0);
        EXPECT_GE(vanto_ui::contrast_ratio(style.text, fill), 4.5) << int(kind);
      }
    }
  }
  // A branch label stands out from a selected row in the light theme.
  const auto& light = vanto_ui::Theme::light();
  const auto selected = vanto_ui::Colors::lift(light, 0.72);
  EXPECT_GE(vanto_ui::contrast_ratio(ui::label_style(light, RefLabelKind::Branch).fill, selected), 1.2);
}

TEST(WindowLayout, FiftyLanesLeaveHalfTheRowToTheText) {
  test::TestRepo repo;
  make_wide_history(repo, {50, 3, 0});
  Window w(test::app_on(repo.root()));
  w.key(vanto_ui::Key::Character, "2");
  ASSERT_GE(w.app().snapshot.graph_lanes, 50u);
  const Rect list = w.view().history_list_rect;
  const Rect first = w.view().history_rows.at(0);
  // The summary's line: the right half of the row, below the labels band.
  const Rect right_half{list.x0 + list.width() / 2 + 4, first.y0 + 30, list.x1 - 20, first.y0 + 52};
  EXPECT_GT(test::count_ink(w.pixels(), right_half), 40) << "no summary text in the right half of the row";
}

TEST(WindowLayout, EveryTagCanBeScrolledTo) {
  test::TestRepo repo;
  make_wide_history(repo, {4, 1, 300});
  Window w(test::app_on(repo.root()));
  w.key(vanto_ui::Key::Character, "3");
  const auto* first = w.node("git.tag:" + test::wide_history_tag(0));
  ASSERT_NE(first, nullptr);
  // A signed tag's message: only its first line is named and drawn.
  EXPECT_EQ(first->name, "v0000, Release v0000");
  const auto at = first->rect.center();  // before the next look-up replaces the tree `first` points into
  EXPECT_EQ(w.node("git.tag:" + test::wide_history_tag(299)), nullptr);
  for (int i = 0; i < 400 && !w.node("git.tag:" + test::wide_history_tag(299)); ++i) w.scroll(at.x, at.y, -1);
  ASSERT_NE(w.node("git.tag:" + test::wide_history_tag(299)), nullptr);
  const auto& card = w.view().cards[1];
  EXPECT_EQ(w.app().card_first_row[1] + card.visible, card.count);
  w.scroll(at.x, at.y, -5);  // stops at the end
  EXPECT_EQ(w.app().card_first_row[1] + card.visible, card.count);
  // Keys scroll the card under the pointer too.
  w.move(at.x, at.y);
  w.key(vanto_ui::Key::PageUp);
  EXPECT_EQ(w.app().card_first_row[1] + 2 * card.visible, card.count);
}

TEST(WindowLayout, NarrowBranchesShowTheStartOfEachName) {
  Window w(std::make_unique<app::SelvaneApp>(sample::sample_snapshot()), 400, 800);
  w.key(vanto_ui::Key::Character, "3");
  const Rect in = w.view().cards[0].inner;
  const auto px = w.pixels();
  for (int row = 0; row < 3; ++row) {
    const double y = in.y0 + 4 + 26 * row;
    EXPECT_GT(test::count_ink(px, {in.x0 + 30, y, in.x0 + 60, y + 16}), 10) << "row " << row;
  }
}
