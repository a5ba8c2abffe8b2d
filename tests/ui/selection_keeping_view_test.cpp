// The diff keeps its place across an operation and a re-read: the hunk at
// the top of the view stays there when a hunk above it goes, and when that
// hunk itself goes the next one takes its place.

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "ui_fixture.h"

using namespace selvane;
using test::Window;

TEST(SelectionKeepingView, TheDiffStaysAtItsHunkAcrossStagesAndARead) {
  test::TestRepo repo;
  std::string text, edited;
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
  repo.commit_file("f.txt", text, "base");
  repo.commit_file("g.txt", "g\n", "second");
  // Three hunks of twenty changed lines each, far apart.
  for (int i = 1; i <= 200; ++i)
    edited +=
        ((i <= 20 || (i > 80 && i <= 100) || (i > 160 && i <= 180)) ? "LINE " : "line ") + std::to_string(i) + "\n";
  repo.write("f.txt", edited);
  repo.write("g.txt", "G\n");
  Window w(test::app_on(repo.root()));
  auto& app = w.app();
  ASSERT_EQ(app.entry_at(app.selected_area, app.selected_index)->path, "f.txt");
  const auto top_of = [&](size_t hunk) {
    const FileDiff* d = app.snapshot.diff_for("f.txt", false);
    return static_cast<double>(d->hunks.at(hunk).first_line) * w.view().diff_metrics.line_height;
  };
  app.diff_scroll = top_of(2) + 36;
  w.render();
  ASSERT_TRUE(app.diff_place);
  EXPECT_EQ(app.diff_place->hunk, 2u);
  EXPECT_EQ(app.diff_place->offset, 36);

  app.stage_hunk(1, 0, 0);  // a hunk above the view goes
  w.render();
  ASSERT_EQ(app.snapshot.diff_for("f.txt", false)->hunks.size(), 2u);
  EXPECT_EQ(std::pair(app.selected_area, app.selected_index), (std::pair<uint8_t, size_t>(1, 0)));
  EXPECT_EQ(app.diff_scroll, top_of(1) + 36) << "the view did not stay on its hunk";

  const double before = app.diff_scroll;
  w.key(vanto_ui::Key::F5);  // nothing changed: nothing moves
  EXPECT_EQ(app.diff_scroll, before);
  EXPECT_EQ(std::pair(app.selected_area, app.selected_index), (std::pair<uint8_t, size_t>(1, 0)));

  app.stage_hunk(1, 0, 1);  // the hunk at the top goes: the one before it is the last left
  w.render();
  ASSERT_EQ(app.snapshot.diff_for("f.txt", false)->hunks.size(), 1u);
  EXPECT_EQ(app.diff_scroll, top_of(0));
}
