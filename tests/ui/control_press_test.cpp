// A press through the control socket answers with what the press did: the
// notice it raised is a refusal, a notice that merely stood is not.
#include <gtest/gtest.h>

#include <fstream>

#include "app/messages.h"
#include "app_fixture.h"
#include "automation/control_request.h"
#include "ui_fixture.h"

using namespace selvane;

namespace {

struct Pressing {
  test::TestRepo repo;
  std::unique_ptr<test::Window> window;
  vanto_ui::persist::Document document;
  vanto_ui::app::ActionRegistry registry;

  Pressing() {
    repo.commit_file("a.txt", "one\n", "first");
    repo.write("a.txt", "two\n");
    window = std::make_unique<test::Window>(test::app_on(repo.root()));
  }
  std::string press(const std::string& id) {
    const std::string answer =
        vanto_ui::answer_control_request(window->win(), document, registry, R"({"op":"press","id":")" + id + R"("})");
    window->render();
    return answer;
  }
  std::string staged() { return repo.git("diff --cached --name-only"); }
};

std::string refusal(const std::string& text) { return vanto_ui::control_error_answer(text); }

constexpr const char* kStage = "git.change.Stage:Unstaged:a.txt";

}  // namespace

TEST(ControlPress, AFailedOperationIsTheAnswerAndAStandingNoticeIsNot) {
  Pressing p;
  std::ofstream(p.repo.root() + "/.git/index.lock") << "";  // another git holds the index
  const std::string failed = p.press(kStage);
  ASSERT_TRUE(p.window->app().notice.has_value());
  EXPECT_EQ(failed, refusal(*p.window->app().notice));
  EXPECT_EQ(p.press(kStage), failed) << "the same failure again is still a failure";

  const auto notice = p.window->app().notice;
  EXPECT_TRUE(p.press("git.screen.history").starts_with(R"({"ok":true)"));
  EXPECT_EQ(p.window->app().notice, notice) << "a press that raised nothing leaves the notice standing";
  EXPECT_TRUE(p.press("git.screen.changes").starts_with(R"({"ok":true)"));

  std::filesystem::remove(p.repo.root() + "/.git/index.lock");
  EXPECT_TRUE(p.press(kStage).starts_with(R"({"ok":true)"));
  EXPECT_FALSE(p.window->app().notice) << "a success clears the notice";
  EXPECT_EQ(p.staged(), "a.txt\n");
}

TEST(ControlPress, ARefusalWhileARemoteOperationRunsIsNotOk) {
  Pressing p;
  test::HeldWorker held;
  held.start(p.window->app());
  const std::string busy = refusal(app::text_of(app::kRemoteBusy));
  EXPECT_EQ(p.press(kStage), busy);
  EXPECT_EQ(p.press(kStage), busy) << "the second refusal, with the same text, is a refusal too";
  EXPECT_EQ(p.staged(), "");
}
