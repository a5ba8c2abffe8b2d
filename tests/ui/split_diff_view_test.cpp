// The side-by-side layout is the unified one's equal: the same hunk controls
// doing the same thing, the same syntax colours; and the keys for the hunk
// at the line cursor work in both layouts, checked against git.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "app_fixture.h"
#include "ui_fixture.h"

using namespace selvane;
using test::TestRepo;
using test::Window;
using vanto_ui::Key;

namespace {

// hunks.c: thirty lines, the first and the last edited: two hunks.
std::string numbered(int first_value, int last_value) {
  std::string text;
  for (int i = 1; i <= 30; ++i) {
    const int value = i == 1 ? first_value : i == 30 ? last_value : i;
    text += "int v" + std::to_string(i) + " = " + std::to_string(value) + ";\n";
  }
  return text;
}
const std::string kBase = numbered(1, 30);
const std::string kEdited = numbered(100, 3000);
const std::string kFirstHunkOnly = numbered(100, 30);
const std::string kLastHunkOnly = numbered(1, 3000);

void make_repo(TestRepo& repo) {
  repo.commit_file("hunks.c", kBase, "base");
  repo.write("hunks.c", kEdited);
}

const char* name_of(app::DiffLayout layout) { return layout == app::DiffLayout::Split ? "split" : "unified"; }

// The hunk controls on screen, as "id = name".
std::set<std::string> hunk_controls(Window& w) {
  std::set<std::string> out;
  for (const auto& n : w.tree().children)
    if (n.id.starts_with("git.hunk:")) out.insert(n.id + " = " + n.name);
  return out;
}

// Distinct colours in a part of the frame.
size_t colours_in(const vanto_ui::headless::Pixels& px, const vanto_ui::Rect& r) {
  std::set<uint32_t> seen;
  for (int y = static_cast<int>(r.y0); y < static_cast<int>(r.y1); ++y)
    for (int x = static_cast<int>(r.x0); x < static_cast<int>(r.x1); ++x) seen.insert(px.at(x, y));
  return seen.size();
}

}  // namespace

TEST(SplitDiff, TheSameHunkControlsAsUnifiedOnBothSides) {
  for (const bool staged : {false, true}) {
    SCOPED_TRACE(staged ? "staged" : "unstaged");
    TestRepo repo;
    make_repo(repo);
    if (staged) repo.git("add hunks.c");
    Window w(test::app_on(repo.root()));
    ASSERT_EQ(w.app().selected_area, staged ? 0 : 1);
    const auto unified = hunk_controls(w);
    const std::set<std::string> expected =
        staged ? std::set<std::string>{"git.hunk:0:Toggle = Unstage hunk", "git.hunk:1:Toggle = Unstage hunk"}
               : std::set<std::string>{"git.hunk:0:Discard = Discard hunk", "git.hunk:0:Toggle = Stage hunk",
                                       "git.hunk:1:Discard = Discard hunk", "git.hunk:1:Toggle = Stage hunk"};
    EXPECT_EQ(unified, expected);
    w.key(Key::Character, "d");
    ASSERT_EQ(w.app().settings.diff_layout, app::DiffLayout::Split);
    EXPECT_EQ(hunk_controls(w), unified);
    // They sit on the new side, right of the divider.
    const auto* toggle = w.node("git.hunk:0:Toggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_GT(toggle->rect.x0, w.view().diff_body_rect.center().x);
  }
}

TEST(SplitDiff, StageAHunkThenDiscardTheOtherInTwoPresses) {
  TestRepo repo;
  make_repo(repo);
  Window w(test::app_on(repo.root()));
  w.key(Key::Character, "d");
  ASSERT_TRUE(w.click("git.hunk:1:Toggle"));
  EXPECT_EQ(repo.git("show :hunks.c"), kLastHunkOnly);
  EXPECT_EQ(repo.read("hunks.c"), kEdited);
  // The staged side is shown now; back to what is left unstaged. Discard
  // asks; a second press before the question is drawn does nothing.
  ASSERT_TRUE(w.click("git.change.open:Unstaged:hunks.c"));
  ASSERT_EQ(w.app().settings.diff_layout, app::DiffLayout::Split);
  ASSERT_NE(w.node("git.hunk:0:Discard"), nullptr);
  const auto at = w.node("git.hunk:0:Discard")->rect.center();
  w.send_press(at.x, at.y, 1);
  w.send_press(at.x, at.y, 1);
  EXPECT_EQ(repo.read("hunks.c"), kEdited);
  w.render();
  ASSERT_TRUE(w.click("git.hunk:0:Discard"));
  EXPECT_EQ(repo.read("hunks.c"), kLastHunkOnly);
  EXPECT_EQ(repo.git("diff"), "");
}

TEST(SplitDiff, CodeIsHighlightedAsInTheUnifiedLayout) {
  TestRepo repo;
  repo.commit_file("colour.cpp", "int main() { return 0; }\n", "base");
  repo.write("colour.cpp",
             "#include <cstdio>\n// prints a greeting\nint main() {\n  const char* s = \"hello\";\n"
             "  std::printf(\"%s %d\\n\", s, 42);\n  return 0;\n}\n");
  Window w(test::app_on(repo.root()));
  w.key(Key::Character, "d");
  const vanto_ui::Rect body = w.view().diff_body_rect;
  const vanto_ui::Rect new_side{body.center().x + 2, body.y0, body.x1, body.y0 + 12 * 20};
  ASSERT_TRUE(w.app().settings.syntax_highlight);
  const size_t highlighted = colours_in(w.pixels(), new_side);
  ASSERT_TRUE(w.click("git.syntax-highlight"));
  ASSERT_FALSE(w.app().settings.syntax_highlight);
  const size_t plain = colours_in(w.pixels(), new_side);
  // Keywords, strings, comments and numbers each bring a colour (and its
  // anti-aliased shades) that plain text lacks.
  EXPECT_GT(highlighted, plain + 40) << "highlighted " << highlighted << ", plain " << plain;
}

TEST(SplitDiff, KeysForTheHunkAtTheLineCursorInBothLayouts) {
  const struct {
    const char* name;
    bool staged;  // the file's changes start staged
    std::function<void(Window&)> keys;
    std::string index, worktree;  // as git has them afterwards
  } cases[] = {
      {"s stages the hunk the cursor is in", false,
       [](Window& w) {
         w.key(Key::Right);  // "-int v1 = 1;"
         w.key(Key::Down);   // "+int v1 = 100;"
         w.key(Key::Down);   // "-int v30 = 30;": the second hunk
         w.key(Key::Character, "s");
       },
       kLastHunkOnly, kEdited},
      {"s unstages on the staged side", true,
       [](Window& w) {
         w.key(Key::Right);
         w.key(Key::Character, "s");
       },
       kLastHunkOnly, kEdited},
      {"Delete asks, and a press once the question shows discards", false,
       [](Window& w) {
         w.key(Key::Right);
         w.send_key(Key::Delete);
         w.send_key(Key::Delete);  // before the question was drawn: nothing
         w.render();
         EXPECT_EQ(w.app().pending_discard.kind, app::PendingDiscard::Hunk);
         w.key(Key::Delete);
       },
       kBase, kLastHunkOnly},
      {"Delete on the staged side discards nothing", true,
       [](Window& w) {
         w.key(Key::Right);
         w.key(Key::Delete);
         w.key(Key::Delete);
       },
       kEdited, kEdited},
      {"Enter stages the picked lines of the cursor's hunk", false,
       [](Window& w) {
         w.key(Key::Right);
         w.key(Key::Character, " ");  // picks "-int v1 = 1;" alone
         w.key(Key::Enter);
       },
       numbered(1, 30).substr(std::string("int v1 = 1;\n").size()), kEdited},
      {"Enter without picked lines does nothing", false,
       [](Window& w) {
         w.key(Key::Right);
         w.key(Key::Enter);
       },
       kBase, kEdited},
      {"a held key does nothing", false,
       [](Window& w) {
         w.key(Key::Right);
         w.repeated_key(Key::Delete);
         w.repeated_key(Key::Delete);
         w.harness().send(vanto_ui::KeyEvent{Key::Character, "s", {}, true, true});
         w.render();
       },
       kBase, kEdited},
      {"while the message has the focus the keys are typing", false,
       [](Window& w) {
         w.key(Key::Right);
         ASSERT_TRUE(w.click("git.commit-message"));
         w.key(Key::Character, "s");
         w.key(Key::Delete);  // at the end of the text: deletes nothing
         EXPECT_EQ(w.app().commit_input.text(), "s");
       },
       kBase, kEdited},
  };
  for (const app::DiffLayout layout : {app::DiffLayout::Unified, app::DiffLayout::Split}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name_of(layout)) + ": " + c.name);
      TestRepo repo;
      make_repo(repo);
      if (c.staged) repo.git("add hunks.c");
      Window w(test::app_on(repo.root()));
      w.app().settings.diff_layout = layout;
      w.render();
      c.keys(w);
      EXPECT_EQ(repo.git("show :hunks.c"), c.index);
      EXPECT_EQ(repo.read("hunks.c"), c.worktree);
    }
  }
}
