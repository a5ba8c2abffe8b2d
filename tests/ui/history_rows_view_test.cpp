// The history list stays legible: every commit's dot is drawn however many
// lanes run beside it, the selected row keeps the lanes through it, and a
// row's relative date gives its moment on hover.

#include <gtest/gtest.h>

#include "ui/date_text.h"

#include <algorithm>
#include <cstdlib>

#include "app_fixture.h"
#include "pixel_ink.h"
#include "sample/sample_snapshot.h"
#include "toolkit/format.h"
#include "toolkit/theme.h"
#include "ui/history_view.h"
#include "ui_fixture.h"
#include "wide_history.h"

using namespace selvane;
using test::Window;
using vanto_ui::Rect;

namespace {

// The graph's colours, lane by lane, in the light theme.
vanto_ui::Color lane_colour(uint32_t lane) {
  const auto& t = vanto_ui::Theme::light();
  const vanto_ui::Color colours[] = {t.lane_extra_1, t.positive, t.warning, t.info, t.lane_extra_2, t.danger};
  return colours[lane % 6];
}

bool near(uint32_t pixel, vanto_ui::Color c, int tolerance = 10) {
  return std::abs(int((pixel >> 16) & 255) - int(c.r)) <= tolerance &&
         std::abs(int((pixel >> 8) & 255) - int(c.g)) <= tolerance &&
         std::abs(int(pixel & 255) - int(c.b)) <= tolerance;
}

// The widest run of `c` along line y between x0 and x1: a dot is 10 px
// across (6 px or more without its anti-aliased rim), a lane passing through 2 px.
int widest_run(const vanto_ui::headless::Pixels& px, vanto_ui::Color c, double x0, double x1, double y) {
  int best = 0, run = 0;
  for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
    run = near(px.at(x, static_cast<int>(y)), c) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// Pixels of any lane's colour in a part of the frame.
long lane_ink(const vanto_ui::headless::Pixels& px, const Rect& r) {
  long n = 0;
  for (int y = static_cast<int>(r.y0); y < static_cast<int>(r.y1); ++y)
    for (int x = static_cast<int>(r.x0); x < static_cast<int>(r.x1); ++x)
      for (uint32_t lane = 0; lane < 6; ++lane)
        if (near(px.at(x, y), lane_colour(lane), 4)) {
          ++n;
          break;
        }
  return n;
}

// Scrolls the list so that `row` is on screen.
void show_row(Window& w, size_t row) {
  w.app().selected_commit = row;
  ui::reveal_selected_commit(w.app(), w.view());
  w.render();
}

}  // namespace

TEST(HistoryRows, FiftyLanesKeepEveryCommitsDotInTheGraphColumn) {
  test::TestRepo repo;
  make_wide_history(repo, {50, 3, 0});
  Window w(test::app_on(repo.root()));
  w.key(vanto_ui::Key::Character, "2");
  const auto& lanes = w.app().history_layout.lanes;
  ASSERT_GE(w.app().snapshot.graph_lanes, 50u);
  const struct {
    const char* name;
    uint32_t lane;
  } cases[] = {{"lane 0", 0}, {"the middle lane", 25}, {"the last lane", 49}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto at = std::find(lanes.begin(), lanes.end(), c.lane);
    ASSERT_NE(at, lanes.end());
    const size_t row = static_cast<size_t>(at - lanes.begin());
    show_row(w, row);
    const Rect list = w.view().history_list_rect;
    const Rect r = w.view().history_rows.at(row);
    // The graph has at most half the row; the dot is a disc of the lane's colour.
    EXPECT_GE(widest_run(w.pixels(), lane_colour(c.lane), list.x0, list.x0 + list.width() / 2, r.center().y), 6)
        << "no dot for the commit on lane " << c.lane;
  }
}

TEST(HistoryRows, TheSelectedRowKeepsTheLanesThroughIt) {
  test::TestRepo repo;
  make_wide_history(repo, {6, 3, 0});
  Window w(test::app_on(repo.root()));
  w.key(vanto_ui::Key::Character, "2");
  const size_t row = 3;  // a row with lanes running past its own commit
  const auto graph = [&] {
    const Rect r = w.view().history_rows.at(row), list = w.view().history_list_rect;
    return Rect{list.x0 + 8, r.y0, list.x0 + list.width() / 2, r.y1};
  };
  w.app().selected_commit = 0;
  w.render();
  const long unselected = lane_ink(w.pixels(), graph());
  ASSERT_GT(unselected, 300) << "no lanes through the row to compare";
  w.app().selected_commit = row;
  w.render();
  EXPECT_GE(lane_ink(w.pixels(), graph()), unselected * 9 / 10) << "the selection covers the lanes";
}

TEST(HistoryRows, HoveringARelativeDateShowsItsMoment) {
  Window w(std::make_unique<app::SelvaneApp>(sample::sample_snapshot()));
  w.key(vanto_ui::Key::Character, "2");
  const auto& third = w.app().snapshot.commits.at(2);
  const auto* date = w.node("git.commit-date:" + third.id);
  ASSERT_NE(date, nullptr);
  // The row's own moment (the text itself is the formatter's business).
  EXPECT_EQ(date->name, ui::git_date(third.time, third.time_offset));
  EXPECT_NE(date->name, ui::git_date(w.app().snapshot.commits.at(0).time, 0));
  EXPECT_EQ(date->description, "yesterday");
  const Rect at = date->rect;
  EXPECT_TRUE(w.view().date_tip_rect.is_empty());
  w.move(at.center().x, at.center().y);
  const Rect tip = w.view().date_tip_rect;
  ASSERT_FALSE(tip.is_empty()) << "no tip over the date";
  EXPECT_GT(test::count_ink(w.pixels(), tip), 100) << "the tip shows no text";
  EXPECT_GE(tip.y0, at.y1) << "the tip covers the date it explains";
  // Off the date, on the same row, the tip goes.
  w.move(w.view().history_rows.at(2).x1 - 4, at.center().y);
  EXPECT_TRUE(w.view().date_tip_rect.is_empty());
}
