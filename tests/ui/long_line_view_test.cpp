// A one-line minified file of a megabyte: the diff view lays out and colours
// only what a window can show of the line, so its first frame comes as fast
// as a short file's and looks the same as the frame of the line's head.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "pixel_ink.h"
#include "ui/diff_view.h"
#include "ui_fixture.h"

using namespace selvane;
using test::TestRepo;
using test::Window;

namespace {

std::string minified(size_t bytes) {
  const std::string unit = "var a=function(b,c){return b.map(function(d){return d*2+\"x\"})};if(a){/*c*/x=[1,2,3]}";
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  out.resize(bytes);
  return out + "\n";
}

struct Shown {
  vanto_ui::headless::Pixels pixels;
  vanto_ui::Rect row;  // the added line's (the rest shows the folder's name and the blobs' ids)
  std::string line_name;
};

// The first frame of the repository with the changed file selected, in `layout`.
Shown first_frame(const std::string& root, app::DiffLayout layout) {
  auto a = test::app_on(root);
  a->settings.diff_layout = layout;
  a->split_forced = layout == app::DiffLayout::Split;
  a->selected_area = 1;
  a->selected_index = 0;
  Window w(std::move(a));  // renders: with the whole line laid out this took minutes
  const FileDiff* d = ui::selected_diff(w.app());
  EXPECT_NE(d, nullptr);
  Shown out{w.pixels(), {}, {}};
  for (size_t i = 0; d != nullptr && i < d->lines.size(); ++i)
    if (d->lines[i].kind == DiffLineKind::Added)
      if (const auto* node = w.node("git.diff-line:" + std::to_string(i))) {
        out.line_name = node->name;
        out.row = node->rect;
      }
  return out;
}

}  // namespace

TEST(LongLineView, AMegabyteLineIsDrawnAsItsHeadInBothLayouts) {
  const std::string line = minified(1 << 20);
  TestRepo whole, head;
  for (TestRepo* repo : {&whole, &head}) repo->commit_file("app.min.js", "var a=1;\n", "first");
  whole.write("app.min.js", line);
  // Past the highlighting bound and wider than any window: nothing of the
  // rest can show.
  head.write("app.min.js", line.substr(0, 8192) + "\n");
  for (const app::DiffLayout layout : {app::DiffLayout::Unified, app::DiffLayout::Split}) {
    SCOPED_TRACE(layout == app::DiffLayout::Split ? "split" : "unified");
    const Shown big = first_frame(whole.root(), layout);
    const Shown small = first_frame(head.root(), layout);
    ASSERT_EQ(big.row, small.row);
    ASSERT_GT(big.row.width(), 300);
    long differing = 0;
    for (int y = static_cast<int>(big.row.y0); y < static_cast<int>(big.row.y1); ++y)
      for (int x = static_cast<int>(big.row.x0); x < static_cast<int>(big.row.x1); ++x)
        differing += big.pixels.at(x, y) != small.pixels.at(x, y);
    EXPECT_EQ(differing, 0) << "the whole line is drawn otherwise than its head";
    const vanto_ui::Rect right_end{big.row.x1 - 150, big.row.y0, big.row.x1 - 2, big.row.y1};
    EXPECT_GT(test::count_ink(big.pixels, right_end), 40) << "the line stops short of the diff's right edge";
    EXPECT_TRUE(big.line_name.starts_with("Added line: var a=function(b,c)")) << big.line_name.substr(0, 80);
    EXPECT_LE(big.line_name.size(), std::string("Added line: ").size() + 1024);
  }
}
