// The window's side of a commit that waits for its hooks or is refused by
// them: Cancel after the status line (and Escape outside a text field), the
// sheet with all git said, and the Skip hooks box beside Commit.
#include <gtest/gtest.h>

#include <atomic>

#include "app_fixture.h"
#include "sample/sample_snapshot.h"
#include "toolkit/clipboard.h"
#include "ui_fixture.h"

using namespace selvane;
using namespace selvane::app;
using test::Window;
using vanto_ui::Key;

namespace {

std::unique_ptr<SelvaneApp> sample_app() { return std::make_unique<SelvaneApp>(sample::sample_snapshot()); }

std::string lint_output(size_t lines) {
  std::string text;
  for (size_t i = 1; i <= lines; ++i) text += "src/a.c:" + std::to_string(i) + ":\ttrailing space\n";
  return text + "lint: " + std::to_string(lines) + " problems\n";
}

// The lines of the sheet that have a node: the ones in view.
std::vector<size_t> lines_in_view(Window& w) {
  std::vector<size_t> shown;
  const auto tree = w.tree();
  for (const auto& n : tree.children)
    if (n.id.rfind("git.output.line:", 0) == 0) shown.push_back(std::stoul(n.id.substr(16)));
  return shown;
}

// A job that runs until it is cancelled, as a commit waiting for a hook does.
void start_waiting_job(SelvaneApp& app) {
  app.local_job.emplace(
      "committing",
      [](LocalJob::Control& control) -> Status {
        while (!control.cancel()->load()) ::usleep(1000);
        return std::unexpected(OpError("cancelled"));
      },
      true);
}

}  // namespace

TEST(CommitOutputSheet, ShowsOnlyTheLinesInViewAndReachesBothEnds) {
  Window w(sample_app());
  const size_t count = 20000;
  const std::string text = lint_output(count);
  w.app().command_output = CommandOutput{"git commit", text, "git commit failed: lint: 20000 problems"};
  w.render();
  const auto* sheet = w.node("git.output");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->name, "git commit");
  EXPECT_NE(sheet->description.find("src/a.c:1:\ttrailing space\nsrc/a.c:2:"), std::string::npos)
      << "the description is the whole text with its line feeds";
  EXPECT_NE(sheet->description.find("lint: 20000 problems"), std::string::npos);
  // Tabs go to the next stop of eight; only the lines in view are laid out.
  ASSERT_TRUE(w.node("git.output.line:0"));
  EXPECT_EQ(w.node("git.output.line:0")->name, "src/a.c:1:      trailing space");
  const auto first_page = lines_in_view(w);
  ASSERT_FALSE(first_page.empty());
  EXPECT_LT(first_page.size(), 100u);
  EXPECT_EQ(first_page.front(), 0u);

  // The sheet has every key: "2" switches no screen under it.
  w.key(Key::Character, "2");
  EXPECT_EQ(w.app().screen, Screen::Changes);
  EXPECT_TRUE(w.node("git.output"));

  struct Step {
    const char* name;
    std::function<void()> act;
    size_t first;  // the first line in view after it (npos: the last page)
  };
  const auto& sheet_rect = w.view().output.body_rect;
  const double page = static_cast<double>(first_page.size());
  const double lh = w.view().output.line_height;
  const Step steps[] = {
      {"End", [&] { w.key(Key::End); }, std::string::npos},
      {"Home", [&] { w.key(Key::Home); }, 0},
      {"Page Down", [&] { w.key(Key::PageDown); }, static_cast<size_t>(page) - 2},
      {"Page Up", [&] { w.key(Key::PageUp); }, 0},
      {"Down", [&] { w.key(Key::Down); }, 1},
      {"wheel down", [&] { w.scroll(sheet_rect.center().x, sheet_rect.center().y, -108); },
       static_cast<size_t>((lh + 108) / lh)},
      {"wheel up past the top", [&] { w.scroll(sheet_rect.center().x, sheet_rect.center().y, 1e6); }, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    const auto in_view = lines_in_view(w);
    ASSERT_FALSE(in_view.empty());
    if (step.first == std::string::npos) {
      EXPECT_EQ(in_view.back(), count) << "the summary line is the last in view";
      EXPECT_TRUE(w.node("git.output.line:" + std::to_string(count)));
      EXPECT_EQ(w.node("git.output.line:" + std::to_string(count))->name, "lint: 20000 problems");
    } else {
      // A line scrolls by its own height: the wheel's pixels land near it.
      EXPECT_NEAR(static_cast<double>(in_view.front()), static_cast<double>(step.first), 2.0);
    }
    EXPECT_LT(in_view.size(), 100u);
  }

  ASSERT_TRUE(w.click("git.output.copy"));
  EXPECT_EQ(vanto_ui::clipboard::text(), text);
  EXPECT_TRUE(w.app().command_output) << "Copy closed the sheet";

  // A new refusal replaces it and starts at its top.
  w.key(Key::End);
  w.app().command_output = CommandOutput{"git commit", lint_output(300), "git commit failed: lint: 300 problems"};
  w.render();
  EXPECT_EQ(lines_in_view(w).front(), 0u);
  EXPECT_FALSE(w.view().output.copied);

  w.key(Key::Escape);
  EXPECT_FALSE(w.app().command_output);
  EXPECT_FALSE(w.node("git.output"));
  w.key(Key::Character, "2");
  EXPECT_EQ(w.app().screen, Screen::History) << "keys reach the screen once the sheet is closed";
}

TEST(CommitOutputSheet, CloseTakesItAwayAndAPressBesideItActsOnNothingUnder) {
  Window w(sample_app());
  w.app().command_output = CommandOutput{"git commit", lint_output(200), "git commit failed"};
  w.render();
  const auto* tab = w.node("git.screen.history");
  ASSERT_TRUE(tab);
  const auto c = tab->rect.center();
  w.click(c.x, c.y);
  EXPECT_EQ(w.app().screen, Screen::Changes);
  EXPECT_TRUE(w.app().command_output);
  ASSERT_TRUE(w.click("git.output.close"));
  EXPECT_FALSE(w.app().command_output);
  w.click(c.x, c.y);
  EXPECT_EQ(w.app().screen, Screen::History);
}

TEST(CommitCancel, TheButtonAndEscapeOutsideTheMessageCancel) {
  Window w(sample_app());
  auto& app = w.app();
  EXPECT_FALSE(w.node("git.cancel"));

  // Escape while typing leaves the field; only the next one cancels.
  start_waiting_job(app);
  app.set_focus(Input::CommitMessage);
  w.render();
  ASSERT_TRUE(w.node("git.cancel"));
  EXPECT_EQ(w.view().status_text, "Committing…");
  w.key(Key::Escape);
  EXPECT_EQ(app.focused_input, Input::None);
  ASSERT_TRUE(app.local_job);
  EXPECT_FALSE(app.local_job->cancelling()) << "Escape in the message box cancelled the commit";
  w.key(Key::Escape);
  ASSERT_TRUE(app.local_job);
  EXPECT_TRUE(app.local_job->cancelling());
  EXPECT_EQ(w.view().status_text, "Cancelling committing…");
  EXPECT_FALSE(w.node("git.cancel")) << "Cancel stays after it was pressed";
  app.settle_local_job(LoadJob::Clock::duration::max());

  start_waiting_job(app);
  w.render();
  ASSERT_TRUE(w.click("git.cancel"));
  ASSERT_TRUE(app.local_job);
  EXPECT_TRUE(app.local_job->cancelling());
  app.settle_local_job(LoadJob::Clock::duration::max());
  w.render();
  EXPECT_FALSE(w.node("git.cancel"));
}

TEST(CommitSkipHooks, ABoxBesideCommitThatShowsItsStateAndKeepsClearOfTheRest) {
  // Wide (docked panel) and narrow (the panel over the diff).
  for (const uint32_t width : {1280u, 600u}) {
    SCOPED_TRACE(width);
    Window w(sample_app(), width, 800);
    w.app().commit_input.set_text("Fix the redraw");  // Commit has a hit once it can commit
    w.render();
    if (width < 760) {
      ASSERT_TRUE(w.click("git.navigation-toggle"));
      for (int i = 0; i < 200 && w.app().flap.openness < 1; ++i) w.render();
    }
    const auto* box = w.node("git.changes.skip-hooks");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->selected);
    const vanto_ui::Rect skip = box->rect;
    for (const char* other : {"git.changes.amend", "git.changes.commit", "git.commit-message"}) {
      const auto* n = w.node(other);
      ASSERT_TRUE(n) << other;
      EXPECT_TRUE(n->rect.intersect(skip).is_empty()) << other << " overlaps Skip hooks";
    }
    EXPECT_GE(skip.x0, 0);
    EXPECT_LE(skip.x1, 320);
    ASSERT_TRUE(w.click("git.changes.skip-hooks"));
    EXPECT_TRUE(w.app().skip_hooks);
    EXPECT_TRUE(w.node("git.changes.skip-hooks")->selected);
    ASSERT_TRUE(w.click("git.changes.skip-hooks"));
    EXPECT_FALSE(w.app().skip_hooks);
  }
}
