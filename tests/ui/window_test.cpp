#include <gtest/gtest.h>

#include "app_fixture.h"
#include "sample/sample_snapshot.h"
#include "ui/diff_view.h"
#include "ui/siphash.h"
#include "ui_fixture.h"

using namespace selvane;
using namespace selvane::app;
using test::Window;

namespace {

std::unique_ptr<SelvaneApp> sample_app() { return std::make_unique<SelvaneApp>(sample::sample_snapshot()); }
std::pair<uint8_t, size_t> sel(const SelvaneApp& a) { return {a.selected_area, a.selected_index}; }

}  // namespace

TEST(WindowLayout, HeaderRowsFollowTheWidth) {
  Window w(sample_app(), 1280, 800);
  const double one = w.view().header_height;
  w.resize(700, 800);
  const double two = w.view().header_height;
  w.resize(320, 800);
  const double three = w.view().header_height;
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
  EXPECT_NEAR(three - two, one, 0.01);  // 2H + R against H + R
  // Below 420 the tabs lose padding.
  const auto tab_width = [&](uint32_t width) {
    w.resize(width, 800);
    return w.view().tab_rects[0].rect.width();
  };
  EXPECT_NEAR(tab_width(420) - tab_width(419), 12, 0.01);
}

TEST(WindowLayout, OverlayBelow760AndBranchesAlwaysDocked) {
  Window w(sample_app(), 759, 800);
  EXPECT_TRUE(w.view().overlay);
  EXPECT_FALSE(w.view().nav_toggle_rect.is_empty());
  EXPECT_EQ(w.app().flap.openness, 0);  // automatic: closed in a narrow window
  w.resize(760, 800);
  EXPECT_FALSE(w.view().overlay);
  EXPECT_TRUE(w.view().nav_toggle_rect.is_empty());
  w.resize(700, 800);
  w.key(vanto_ui::Key::Character, "3");
  EXPECT_EQ(w.app().screen, Screen::Branches);
  EXPECT_FALSE(w.view().overlay);
}

TEST(WindowLayout, WideningOpensTheFlapWithAnAnimation) {
  Window w(sample_app(), 700, 800);
  EXPECT_EQ(w.app().flap.openness, 0);
  w.resize(1000, 800);
  EXPECT_EQ(w.app().flap.preference, vanto_ui::nav_split::Preference::Automatic);
  EXPECT_TRUE(w.app().wants_frames());
  for (int i = 0; i < 200 && w.app().wants_frames(); ++i) {
    ::usleep(5000);
    w.render();
  }
  EXPECT_EQ(w.app().flap.openness, 1);
  EXPECT_FALSE(w.app().wants_frames());
}

TEST(WindowKeys, SelectionMovesAcrossListsAndCommitsStoppingAtTheEnds) {
  Window w(sample_app());
  auto& a = w.app();
  EXPECT_EQ(sel(a), (std::pair<uint8_t, size_t>(0, 0)));
  w.key(vanto_ui::Key::Up);
  EXPECT_EQ(sel(a), (std::pair<uint8_t, size_t>(0, 0)));
  for (int i = 0; i < 3; ++i) w.key(vanto_ui::Key::Down);
  EXPECT_EQ(sel(a), (std::pair<uint8_t, size_t>(1, 0)));
  for (int i = 0; i < 10; ++i) w.key(vanto_ui::Key::Down);
  EXPECT_EQ(sel(a), (std::pair<uint8_t, size_t>(2, 1)));
  w.key(vanto_ui::Key::Character, "2");
  EXPECT_EQ(a.screen, Screen::History);
  a.details_scroll = 30;
  w.key(vanto_ui::Key::Up);
  EXPECT_EQ(a.selected_commit, 0u);
  EXPECT_EQ(a.details_scroll, 0);
  for (int i = 0; i < 20; ++i) w.key(vanto_ui::Key::Down);
  EXPECT_EQ(a.selected_commit, 7u);
  // With the message focused, "2" is typed rather than switching screens.
  w.key(vanto_ui::Key::Character, "1");
  ASSERT_TRUE(w.click("git.commit-message"));
  w.key(vanto_ui::Key::Character, "2");
  EXPECT_EQ(a.commit_input.text(), "2");
  EXPECT_EQ(a.screen, Screen::Changes);
}

TEST(WindowAccessibility, NarrowWindowHasTheNavigationToggle) {
  Window w(sample_app(), 700, 800);
  const auto* toggle = w.node("git.navigation-toggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->name, "Show repository navigation");
  EXPECT_EQ(w.node("git.change.open:Staged:src/render/scene.rs"), nullptr);  // the closed flap hides the list
  ASSERT_TRUE(w.click("git.navigation-toggle"));
  for (int i = 0; i < 100 && w.app().wants_frames(); ++i) {
    ::usleep(5000);
    w.render();
  }
  EXPECT_EQ(w.node("git.navigation-toggle")->name, "Hide repository navigation");
  EXPECT_NE(w.node("git.change.open:Staged:src/render/scene.rs"), nullptr);
  EXPECT_EQ(w.node("git.screen.changes"), nullptr);  // the header is under the scrim
}

TEST(WindowAccessibility, IdsAndLabelsOnEachScreen) {
  Window w(sample_app());
  const struct {
    const char* key;
    const char* id;
    const char* label;
  } changes[] = {
      {"", "git.screen.changes", "Changes"},
      {"", "git.diff-layout", "Diff layout"},
      {"", "git.change.open:Staged:src/render/scene.rs", "Open src/render/scene.rs diff, M"},
      {"", "git.change.Unstage:Staged:src/render/scene.rs", "Unstage src/render/scene.rs"},
      {"", "git.change.Stage:Untracked:docs/rendering.md", "Stage docs/rendering.md"},
      {"", "git.changes.stage-all:Unstaged", "Stage all changes"},
      {"", "git.changes.unstage-all:Staged", "Unstage all changes"},
      {"", "git.commit-message", "Commit message"},
      {"", "git.hunk:0:Toggle", "Unstage hunk"},
      {"2", "git.commit:a1b2c3d", "Merge branch 'feature/wgpu-pipeline' by Mara Lindqvist, 2 hr ago"},
      {"3", "git.remote.fetch", "Fetch from remote"},
      {"3", "git.remote.push", "Push to remote"},
      {"3", "git.branch.checkout:feature/wgpu-pipeline", "Check out feature/wgpu-pipeline"},
      {"3", "git.branch.delete:fix/scene-leak", "Delete fix/scene-leak"},
      {"3", "git.stash.apply:1", "Apply stash 1"},
  };
  for (const auto& c : changes) {
    if (*c.key) w.key(vanto_ui::Key::Character, c.key);
    const auto* n = w.node(c.id);
    ASSERT_NE(n, nullptr) << c.id;
    if (c.label) {
      EXPECT_EQ(n->name, c.label) << c.id;
    }
  }
  // The head branch has no checkout, remote branches no delete, the sample no
  // discard button and no new-branch input.
  EXPECT_EQ(w.node("git.branch.checkout:main"), nullptr);
  EXPECT_EQ(w.node("git.branch.delete:origin/main"), nullptr);
  EXPECT_EQ(w.node("git.create-branch"), nullptr);
  w.key(vanto_ui::Key::Character, "1");
  EXPECT_EQ(w.node("git.discard-file"), nullptr);
  const auto root = w.tree();
  EXPECT_EQ(root.name, "Selvane");
  EXPECT_EQ(root.description, "Repository changes, history, branches and remotes");
  EXPECT_TRUE(w.node("git.change.open:Staged:src/render/scene.rs")->selected);
}

TEST(WindowClicks, RowsScrolledOutOfTheListCannotBeClicked) {
  Window w(sample_app(), 1280, 400);
  const auto* row = w.node("git.change.open:Staged:src/render/pipeline.rs");
  ASSERT_NE(row, nullptr);
  const auto at = row->rect.center();
  w.scroll(at.x, at.y, -1000);
  // The list stops at its end: the last row sits at the bottom of the region.
  const double end = w.app().file_scroll;
  EXPECT_GT(end, 0);
  EXPECT_LT(end, 1000);
  EXPECT_NEAR(end, w.view().file_list_height - w.view().list_region.height(), 0.01);
  w.scroll(at.x, at.y, -100);
  EXPECT_EQ(w.app().file_scroll, end);
  EXPECT_EQ(w.node("git.change.open:Staged:src/render/pipeline.rs"), nullptr);
  w.click(at.x, at.y);
  EXPECT_EQ(w.app().selected_index, 0u);  // unchanged: the row is not there any more
}

TEST(WindowClicks, SampleStagingAndCommitFromTheWindow) {
  Window w(sample_app());
  ASSERT_TRUE(w.click("git.change.Stage:Unstaged:src/app.rs"));
  EXPECT_EQ(w.app().snapshot.staged.size(), 4u);
  ASSERT_TRUE(w.click("git.commit-message"));
  for (const char* ch : {"S", "h", "i", "p"}) w.key(vanto_ui::Key::Character, ch);
  ASSERT_TRUE(w.click("git.changes.commit"));
  EXPECT_EQ(w.app().screen, Screen::Changes);
  EXPECT_EQ(w.app().selected_commit, 0u);
  EXPECT_EQ(w.app().snapshot.commits[0].summary, "Ship");
  w.key(vanto_ui::Key::Character, "2");  // the click left the box: the key is the screen's
  ASSERT_EQ(w.app().screen, Screen::History);
  const auto* row = w.node("git.commit:" + w.app().snapshot.commits[0].id);
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->selected);
}

TEST(WindowClicks, SamplePullAndPushSettleTheCounts) {
  // The head branch starts both ahead and behind so that each button's
  // effect shows; other branches keep their counts whatever is pressed.
  struct Case {
    const char* button;
    uint32_t head_ahead, head_behind;
  };
  const Case cases[] = {
      {"git.remote.pull", 2, 0},
      {"git.remote.push", 0, 3},
      {"git.remote.fetch", 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    auto app = sample_app();
    ASSERT_TRUE(app->snapshot.branches[0].is_head);
    app->snapshot.branches[0].behind = 3;
    const auto others = std::vector<BranchInfo>(app->snapshot.branches.begin() + 1, app->snapshot.branches.end());
    Window w(std::move(app));
    w.key(vanto_ui::Key::Character, "3");
    ASSERT_TRUE(w.click(c.button));
    EXPECT_EQ(w.app().snapshot.branches[0].ahead, c.head_ahead);
    EXPECT_EQ(w.app().snapshot.branches[0].behind, c.head_behind);
    EXPECT_EQ(std::vector<BranchInfo>(w.app().snapshot.branches.begin() + 1, w.app().snapshot.branches.end()), others);
    EXPECT_FALSE(w.app().remote_op);
    EXPECT_FALSE(w.app().notice);
  }
}

TEST(WindowHover, HoveringAHunkToggleArmsTheLook) {
  test::TestRepo repo;
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "line " + std::to_string(i) + "\n";
  repo.commit_file("f.txt", text, "base");
  repo.write("f.txt", "FIRST\n" + text.substr(text.find('\n') + 1));
  Window w(test::app_on(repo.root()));
  const auto* toggle = w.node("git.hunk:0:Toggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->name, "Stage hunk");
  w.move(toggle->rect.center().x, toggle->rect.center().y);
  EXPECT_EQ(w.app().hovered_hunk, 0u);
  w.move(5, 5);
  EXPECT_FALSE(w.app().hovered_hunk);
  w.key(vanto_ui::Key::Character, "3");
  const auto* pull = w.node("git.remote.pull");
  w.move(pull->rect.center().x, pull->rect.center().y);
  EXPECT_EQ(w.app().hovered_remote, RemoteButton::Pull);
}

TEST(WindowClicks, DiscardTwoStepOnARealRepository) {
  test::TestRepo repo;
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  repo.commit_file("f.txt", text, "base");
  std::string edited = text;
  edited.replace(0, 6, "FIRST\n");                        // hunk 0
  edited.replace(edited.rfind("line 30"), 7, "LAST 30");  // hunk 1
  repo.write("f.txt", edited);
  Window w(test::app_on(repo.root()));
  ASSERT_TRUE(w.click("git.hunk:0:Discard"));
  EXPECT_EQ(w.app().pending_discard.kind, PendingDiscard::Hunk);
  EXPECT_EQ(w.app().pending_discard.hunk, 0u);
  ASSERT_TRUE(w.click("git.hunk:1:Discard"));  // arms hunk 1, discards nothing
  EXPECT_EQ(w.app().pending_discard.kind, PendingDiscard::Hunk);
  EXPECT_EQ(w.app().pending_discard.hunk, 1u);
  EXPECT_EQ(repo.read("f.txt"), edited);
  ASSERT_TRUE(w.click("git.hunk:1:Discard"));
  EXPECT_EQ(w.app().pending_discard.kind, PendingDiscard::None);
  EXPECT_EQ(repo.read("f.txt").find("LAST 30"), std::string::npos);
  EXPECT_NE(repo.read("f.txt").find("FIRST"), std::string::npos);
  // The whole-file button asks first, too; a click elsewhere cancels.
  ASSERT_TRUE(w.click("git.discard-file"));
  EXPECT_EQ(w.node("git.discard-file")->rect.is_empty(), false);
  w.click(900, 600);
  EXPECT_EQ(w.app().pending_discard.kind, PendingDiscard::None);
  ASSERT_TRUE(w.click("git.discard-file"));
  ASSERT_TRUE(w.click("git.discard-file"));
  EXPECT_EQ(repo.read("f.txt"), text);
}

// Presses that arrive before the next frame act on what that frame showed:
// the row under the pointer found again by its path, the hunk by its lines.
TEST(WindowClicks, PressesBeforeTheNextFrameActOnWhatWasShown) {
  test::TestRepo repo;
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  for (const char* f : {"a.txt", "b.txt", "c.txt"}) repo.write(f, "x\n");
  repo.commit_file("f.txt", text, "base");
  for (const char* f : {"a.txt", "b.txt", "c.txt"}) repo.write(f, "edited\n");
  Window w(test::app_on(repo.root()));
  // Where the frame on screen shows them, looked up before any press.
  auto centre = [&](const std::string& id) {
    const auto* n = w.node(id);
    EXPECT_NE(n, nullptr) << id;
    return n ? n->rect.center() : vanto_ui::Point{0, 0};
  };
  auto press = [&](vanto_ui::Point p) { w.send_press(p.x, p.y, 1); };  // no frame in between
  const auto a = centre("git.change.Stage:Untracked:a.txt"), b = centre("git.change.Stage:Untracked:b.txt");
  press(a);
  press(b);
  EXPECT_EQ(test::trimmed(repo.git("diff --cached --name-only")), "a.txt\nb.txt");
  w.render();
  const auto c = centre("git.change.Stage:Untracked:c.txt");
  press(c);
  press(c);  // the second lands on a row that has gone
  EXPECT_NE(w.app().notice.value_or("").find("nothing was done"), std::string::npos);
  EXPECT_EQ(test::trimmed(repo.git("diff --cached --name-only")), "a.txt\nb.txt\nc.txt");

  // Two hunks, pressed before the next frame: staging the first reloads and
  // the file stays selected, so a press acts on the hunk it was shown on,
  // found again by its lines, and one on a hunk that has gone is refused.
  std::string edited = text;
  edited.replace(0, 6, "FIRST\n");
  edited.replace(edited.rfind("line 30"), 7, "LAST 30");
  repo.write("f.txt", edited);
  w.app().reload();
  w.render();
  ASSERT_TRUE(w.click("git.change.open:Unstaged:f.txt"));
  const auto first = centre("git.hunk:0:Toggle"), second = centre("git.hunk:1:Toggle");
  press(first);
  press(first);  // the hunk there now is the second: not what was shown
  EXPECT_NE(repo.git("diff --cached").find("+FIRST"), std::string::npos);
  EXPECT_NE(repo.git("diff").find("+LAST 30"), std::string::npos);
  EXPECT_NE(w.app().notice.value_or("").find("nothing was done"), std::string::npos);
  press(second);
  EXPECT_NE(repo.git("diff --cached").find("+LAST 30"), std::string::npos);
  EXPECT_EQ(repo.git("diff"), "");
}

// A double-click on a discard control asks once and never confirms; two
// separate presses, the question drawn in between, discard.
TEST(WindowClicks, DoubleClickNeverConfirmsADiscard) {
  test::TestRepo repo;
  repo.commit_file("f.txt", "one\n", "base");
  repo.write("f.txt", "two\n");
  Window w(test::app_on(repo.root()));
  const auto c = w.node("git.discard-file")->rect.center();
  w.send_press(c.x, c.y, 1);
  w.send_press(c.x, c.y, 2);
  w.render();
  EXPECT_EQ(w.app().pending_discard.kind, PendingDiscard::WholeFile);
  EXPECT_EQ(repo.read("f.txt"), "two\n");
  // Not yet drawn: a second press is too early to be an answer.
  w.app().pending_discard.shown = false;
  w.send_press(c.x, c.y, 1);
  EXPECT_EQ(repo.read("f.txt"), "two\n");
  w.render();
  w.send_press(c.x, c.y, 1);
  EXPECT_EQ(repo.read("f.txt"), "one\n");
}

// A branch whose commits would be lost is deleted only after a question that
// names them and a second, separate press; a merged one goes at once.
TEST(WindowClicks, DeletingAnUnmergedBranchAsksWithTheCount) {
  test::TestRepo repo;
  repo.commit_file("f.txt", "1\n", "first");
  repo.git("branch merged");
  repo.git("checkout -q -b topic");
  repo.commit_file("g.txt", "g\n", "only on topic");
  repo.commit_file("g.txt", "h\n", "also only on topic");
  repo.git("checkout -q main");
  Window w(test::app_on(repo.root()));
  w.key(vanto_ui::Key::Character, "3");
  const auto x = w.node("git.branch.delete:topic")->rect.center();
  w.send_press(x.x, x.y, 1);
  w.send_press(x.x, x.y, 2);  // a double-click: asks, never answers
  w.render();
  ASSERT_TRUE(w.app().pending_branch_delete);
  EXPECT_EQ(w.app().pending_branch_delete->lost, 2u);
  EXPECT_EQ(repo.try_git("rev-parse -q --verify topic").status, 0);
  w.click(x.x, x.y);
  EXPECT_NE(repo.try_git("rev-parse -q --verify topic").status, 0);
  EXPECT_FALSE(w.app().notice);
  ASSERT_TRUE(w.click("git.branch.delete:merged"));
  EXPECT_NE(repo.try_git("rev-parse -q --verify merged").status, 0);
}

TEST(DiffView, SplitRowsPairRemovedAndAddedRuns) {
  const FileDiff d =
      parse_file_diff("f", "@@ -1,4 +1,2 @@\n ctx\n-a\n-b\n-c\n+x\n+y\n+z\n+w\n ctx2\n-gone\n+new\n+only\n");
  const auto rows = ui::split_rows(d);
  // header, ctx, 4 pairs (3 removed vs 4 added), ctx2, 2 rows (1 removed vs 2 added)
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[2].left->text, "a");
  EXPECT_EQ(rows[2].right->text, "x");
  EXPECT_EQ(rows[5].left, nullptr);
  EXPECT_EQ(rows[5].right->text, "w");
  EXPECT_EQ(rows[8].left, nullptr);
  EXPECT_EQ(rows[8].right->text, "only");
  const FileDiff three_one = parse_file_diff("g", "@@ -1,3 +1,1 @@\n-a\n-b\n-c\n+x\n");
  const auto r2 = ui::split_rows(three_one);
  ASSERT_EQ(r2.size(), 4u);
  EXPECT_EQ(r2[2].right, nullptr);
  EXPECT_EQ(r2[3].right, nullptr);
}

TEST(Avatar, SipHashMatchesTheReferenceAndPicksAStableColour) {
  // The SipHash-2-4 reference vector (key 00..0f, message 00..0e) checks the
  // rounds; 1-3 is the same function with fewer of them.
  std::string msg;
  for (int i = 0; i < 15; ++i) msg.push_back(static_cast<char>(i));
  EXPECT_EQ(ui::siphash(2, 4, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, msg), 0xa129ca6149be45e5ULL);
  // Expected values from an independent SipHash-1-3 (keys zero) of the
  // address followed by one 0xFF byte, modulo 6; every colour is reached.
  struct Case {
    const char* email;
    uint64_t hash;
    size_t colour;
  };
  const Case cases[] = {
      {"mara@lindqvist.dev", 0x63eaa8632526fdbfULL, 3},
      {"a@b", 0xab3e8890f8133402ULL, 0},
      {"", 0x30406ea523c53defULL, 1},
      {"dev@selvane.org", 0xa660df1347b321c4ULL, 2},
      {"\xc3\xbc"
       "n\xc3\xaf@c\xc3\xb8"
       "d\xc3\xa9.example",
       0x140211b9373b0c78ULL, 2},
      {"12345678@abcdefgh.ij", 0xb008721deadb8e59ULL, 3},  // two whole 8-byte blocks and a tail
      {"fi@example.org", 0x46e90fc89f5f383aULL, 4},
      {"u10@example.org", 0x28021b435d74d68bULL, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email);
    EXPECT_EQ(ui::siphash13(0, 0, std::string(c.email) + '\xff'), c.hash);
    EXPECT_EQ(ui::avatar_color_index(c.email), c.colour);
  }
}
