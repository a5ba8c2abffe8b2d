// Typing is never a command: Enter in the commit message is a new line,
// Ctrl+Enter commits the whole message and leaves the focus in the emptied
// box, and keys that arrive in the same burst after a field lost the focus
// to the application are swallowed rather than run as the screen's keys.

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "sample/sample_snapshot.h"
#include "ui_fixture.h"

using namespace selvane;
using test::Window;
using vanto_ui::Key;

namespace {

constexpr vanto_ui::Modifiers kCtrl{false, true, false, false};

// The window's burst clock, stepped by the test.
struct StepClock {
  ui::TypingBurst::Clock::time_point now{};
  void attach(Window& w) {
    w.win().view().set_clock([this] { return now; });
  }
  void step(int ms) { now += std::chrono::milliseconds(ms); }
};

void type(Window& w, StepClock& clock, const std::string& text) {
  for (char c : text) {
    clock.step(80);
    w.key(Key::Character, std::string(1, c));
  }
}

}  // namespace

TEST(Typing, EnterInTheMessageIsANewLineAndCtrlEnterCommitsItWhole) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.commit_file("b.txt", "b\n", "second");
  repo.write("a.txt", "A\n");
  repo.write("b.txt", "B\n");
  repo.git("add a.txt");
  Window w(test::app_on(repo.root()));
  StepClock clock;
  clock.attach(w);
  const auto layout = w.app().settings.diff_layout;
  ASSERT_TRUE(w.click("git.commit-message"));
  type(w, clock, "fix");
  w.key(Key::Enter);
  w.repeated_key(Key::Enter);  // held: more new lines, never a commit
  type(w, clock, "d 2 3");
  EXPECT_EQ(w.app().commit_input.text(), "fix\n\nd 2 3");
  EXPECT_EQ(test::trimmed(repo.git("rev-list --count HEAD")), "2");
  EXPECT_EQ(repo.git("diff --cached --name-only"), "a.txt\n");
  EXPECT_EQ(w.app().settings.diff_layout, layout);
  EXPECT_EQ(w.app().screen, app::Screen::Changes);

  w.key_with(Key::Enter, "", kCtrl);
  w.app().settle_local_job(app::LoadJob::Clock::duration::max());
  w.render();
  EXPECT_EQ(repo.git("log -1 --format=%B"), "fix\n\nd 2 3\n\n");
  EXPECT_EQ(w.app().commit_input.text(), "");
  EXPECT_EQ(w.app().focused_input, app::Input::CommitMessage);
  EXPECT_EQ(w.app().screen, app::Screen::Changes);
  EXPECT_EQ(w.app().selected_commit, 0u);
  // The keys after it are the next message.
  type(w, clock, "d");
  EXPECT_EQ(w.app().commit_input.text(), "d");
  EXPECT_EQ(w.app().settings.diff_layout, layout);
}

TEST(Typing, KeysInTheBurstAfterTheFieldLostTheFocusAreSwallowed) {
  // How the focus leaves the message box after "ab", how long after the
  // last typed key "d" comes, and whether "d" then switches the layout.
  enum class Leave { App, Escape, Tab, Click };
  const struct Case {
    const char* name;
    Leave leave;
    int gap_ms;
    bool acts;
  } cases[] = {
      {"taken by the application, then a key at once", Leave::App, 150, false},
      {"taken by the application, then a pause", Leave::App, 1500, true},
      {"left with Escape", Leave::Escape, 150, true},
      {"left with Tab", Leave::Tab, 150, true},
      {"left with a click", Leave::Click, 150, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(std::make_unique<app::SelvaneApp>(sample::sample_snapshot()));
    StepClock clock;
    clock.attach(w);
    const auto layout = w.app().settings.diff_layout;
    ASSERT_TRUE(w.click("git.commit-message"));
    type(w, clock, "ab");
    switch (c.leave) {
      case Leave::App: w.app().set_focus(app::Input::None); break;
      case Leave::Escape: w.key(Key::Escape); break;
      case Leave::Tab: w.key(Key::Tab); break;
      case Leave::Click: ASSERT_TRUE(w.click("git.screen.changes")); break;
    }
    ASSERT_EQ(w.app().focused_input, app::Input::None);
    clock.step(c.gap_ms);
    w.key(Key::Character, "d");
    EXPECT_EQ(w.app().settings.diff_layout != layout, c.acts);
    EXPECT_EQ(w.app().commit_input.text(), "ab") << "a swallowed key is not typed either";
  }
}

TEST(Typing, TheBurstLastsWhileTheKeysKeepComingAndEscapeEndsIt) {
  Window w(std::make_unique<app::SelvaneApp>(sample::sample_snapshot()));
  StepClock clock;
  clock.attach(w);
  ASSERT_TRUE(w.click("git.commit-message"));
  type(w, clock, "ab");
  w.app().set_focus(app::Input::None);
  // Fast typing goes on well past the gap after the last key the box had.
  for (const char* k : {"2", "3", " ", "d", "2", "3", "2", "3"}) {
    clock.step(300);
    w.key(Key::Character, k);
  }
  EXPECT_EQ(w.app().screen, app::Screen::Changes);
  EXPECT_TRUE(w.app().snapshot.staged.size() == sample::sample_snapshot().staged.size()) << "Space staged a file";
  // A key with Ctrl is no typing: it is a command even in the burst.
  clock.step(100);
  w.key_with(Key::Character, "2", kCtrl);
  // Escape is swallowed too, and the user's next key is a command again.
  clock.step(100);
  w.key(Key::Escape);
  clock.step(100);
  w.key(Key::Character, "2");
  EXPECT_EQ(w.app().screen, app::Screen::History);
}

TEST(Typing, EnterInTheBranchNameCreatesItAndTheKeysTypedOnAreSwallowed) {
  test::TestRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  Window w(test::app_on(repo.root()));
  StepClock clock;
  clock.attach(w);
  w.key(Key::Character, "3");
  ASSERT_TRUE(w.click("git.new-branch-name"));
  type(w, clock, "topic");
  clock.step(80);
  w.key(Key::Enter);
  EXPECT_EQ(test::trimmed(repo.git("branch --show-current")), "topic");
  EXPECT_EQ(w.app().focused_input, app::Input::None);
  type(w, clock, "12");
  EXPECT_EQ(w.app().screen, app::Screen::Branches);
  EXPECT_EQ(w.app().branch_input.text(), "");
  clock.step(1200);
  w.key(Key::Character, "1");
  EXPECT_EQ(w.app().screen, app::Screen::Changes);
}
