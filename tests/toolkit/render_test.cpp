// The demo application rendered headless, checked by structure: size, paint
// where shapes are, different pixels for different themes.
#include <gtest/gtest.h>

#include <filesystem>

#include "demo_app.h"
#include "toolkit/headless.h"

using namespace vanto_ui;

namespace {

uint32_t argb(Color c) { return 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

struct Rendered {
  headless::Pixels pixels;
  demo::Marks marks;
};

Rendered render(ThemeKind theme) {
  auto app = std::make_unique<demo::DemoApp>();
  demo::DemoApp* demo = app.get();
  auto harness = headless::FrameHarness::new_with_theme(state::State::create(), std::move(app), 900, 600, theme);
  harness.render();
  return {harness.pixels(), demo->marks};
}

}  // namespace

TEST(Render, DemoFramePaintsEveryPrimitive) {
  const Rendered light = render(ThemeKind::Light);
  const Theme& th = Theme::light();
  ASSERT_EQ(light.pixels.width, 900);
  ASSERT_EQ(light.pixels.height, 600);
  const auto& m = light.marks;
  EXPECT_EQ(light.pixels.at(50, 90), argb(th.accent));     // filled rectangle
  EXPECT_EQ(light.pixels.at(120, 90), argb(th.positive));  // rounded rectangle middle
  EXPECT_NE(light.pixels.at(static_cast<int>(m.round_rect.x0), static_cast<int>(m.round_rect.y0)), argb(th.positive))
      << "corners are rounded";
  EXPECT_EQ(light.pixels.at(210, 90), argb(th.surface));  // card inside
  EXPECT_EQ(light.pixels.at(5, 300), argb(th.page));      // background
  EXPECT_EQ(light.pixels.at(static_cast<int>(m.accent_button.x0) + 4, static_cast<int>(m.accent_button.center().y)),
            argb(th.accent));
  // Text left ink where it was drawn: the highlighted spans of the code line
  // follow each other across the line instead of piling up at its start.
  auto ink_between = [&](int from, int to) {
    int ink = 0;
    for (int x = from; x < to; ++x)
      for (int y = static_cast<int>(m.code_line.y0); y < static_cast<int>(m.code_line.y1); ++y)
        if (light.pixels.at(x, y) != argb(th.page)) ++ink;
    return ink;
  };
  EXPECT_GT(ink_between(60, 160), 50);
  EXPECT_GT(ink_between(450, 600), 50);
  EXPECT_GT(m.weight0_width, 150);
  EXPECT_GT(m.paragraph_height, 2.5 * m.single_line_height);  // the paragraph wrapped
  EXPECT_LE(m.elided_width, m.elide_limit);
  EXPECT_GT(m.elided_width, m.elide_limit - 20);
  EXPECT_TRUE(m.elided_text.ends_with("\u2026")) << m.elided_text;

  const Rendered dark = render(ThemeKind::Dark);
  EXPECT_EQ(dark.pixels.at(5, 300), argb(Theme::dark().page));
  EXPECT_NE(dark.pixels.at(50, 90), light.pixels.at(50, 90));
}

TEST(Render, PngIsWrittenAndAFailedWriteIsReported) {
  auto harness = headless::FrameHarness::new_with_theme(state::State::create(), std::make_unique<demo::DemoApp>(), 320,
                                                        200, ThemeKind::Light);
  const auto path = std::filesystem::temp_directory_path() / "vanto-render-test.png";
  ASSERT_TRUE(harness.render_png(path.string()));
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
  std::filesystem::remove(path);
  auto failed = harness.render_png("/nonexistent-dir/x.png");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "cannot write PNG /nonexistent-dir/x.png");
}

// The head of a line that covers a width: enough to fill it, on a character
// boundary, and bounded however long the line is.
TEST(Render, ACoveringHeadFillsTheWidthAndNoMore) {
  auto state = state::State::create();
  TextRenderer& text = state.text();
  const TextStyle mono = TextStyle{12.5, 0}.with_family(FontFamily::Mono);
  auto repeat = [](const std::string& unit, size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += unit;
    return out;
  };
  const struct {
    const char* name;
    std::string line;
    double width;
    bool whole;  // narrower than the width: all of it
  } rows[] = {
      {"a megabyte of code", repeat("x=[1,2];", 1 << 20), 1200, false},
      {"wide characters", repeat("\u4e2d\u6587", 1 << 20), 1200, false},
      {"three-byte characters", repeat("\u20ac", 1 << 20), 700, false},
      {"tabs", repeat("\tx", 1 << 20), 900, false},
      {"short", "int a;", 1200, true},
      {"no width", "int a;", 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t head = text.covering_head(row.line, mono, row.width);
    if (row.whole) {
      EXPECT_EQ(head, row.line.size());
      continue;
    }
    EXPECT_NE(static_cast<unsigned char>(row.line[head]) & 0xC0, 0x80u) << "the head ends inside a character";
    EXPECT_LE(head, 32u * 1024) << "far more than a window can show was laid out";
    EXPECT_GE(text.measure_styled(std::string_view(row.line).substr(0, head), mono).w, row.width);
  }
  // Marks without width cannot fill a window: the head stops at its bound.
  const std::string marks = "a" + repeat("\u0301", 1 << 20);
  EXPECT_LE(text.covering_head(marks, mono, 1200), 32u * 1024);
}

TEST(Render, TextInputFollowsPointerAndKeys) {
  auto app = std::make_unique<demo::DemoApp>();
  demo::DemoApp* demo = app.get();
  auto harness =
      headless::FrameHarness::new_with_theme(state::State::create(), std::move(app), 900, 600, ThemeKind::Light);
  harness.render();
  const Rect r = demo->marks.input;
  // A click at the far left puts the caret at 0; typing inserts there.
  harness.send(PointerEvent{PointerKind::Press, r.x0 + 11, r.center().y, 1, 1, {}});
  harness.send(PointerEvent{PointerKind::Release, r.x0 + 11, r.center().y, 1, 1, {}});
  harness.send(KeyEvent{Key::Character, ">", {}, true, false});
  EXPECT_EQ(demo->input.text(), ">selected words");
  // A double click selects the word under the pointer.
  harness.render();
  harness.send(PointerEvent{PointerKind::Press, r.x1 - 30, r.center().y, 1, 2, {}});
  EXPECT_EQ(demo->input.edit().selected_text(), "words");
  // Copy and paste through the clipboard.
  harness.send(KeyEvent{Key::Character, "c", {false, true, false, false}, true, false});
  harness.send(KeyEvent{Key::End, "", {}, true, false});
  harness.send(KeyEvent{Key::Character, "v", {false, true, false, false}, true, false});
  EXPECT_EQ(demo->input.text(), ">selected wordswords");
}
