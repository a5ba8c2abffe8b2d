// A commit from the window with the repository's hooks: a long refusal kept
// whole for the output sheet, Skip hooks for one commit, and Cancel while a
// hook waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app_fixture.h"

using namespace selvane;
using namespace selvane::app;
using test::TestRepo;

namespace {

// Two hundred lines of lint on standard output, its summary on standard
// error, then `tail` (shell).
std::string lint_hook(const std::string& tail) {
  return "#!/bin/sh\n"
         "echo $$ > .git/hook.pid\n"
         "echo ran >> .git/hook.log\n"
         "i=1; while [ $i -le 200 ]; do echo \"src/a.c:$i: trailing space\"; i=$((i+1)); done\n"
         "echo 'lint: 200 problems' >&2\n" +
         tail + "\n";
}

// Whether the process has ended: gone, or a zombie nobody has reaped yet.
bool has_ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

struct CommitHooks : ::testing::Test {
  TestRepo repo;
  std::unique_ptr<SelvaneApp> app;
  std::string base;
  void SetUp() override {
    repo.commit_file("a.txt", "a\n", "base");
    repo.write("a.txt", "b\n");
    repo.git("add a.txt");
    app = test::app_on(repo.root());
    base = test::trimmed(repo.git("rev-parse HEAD"));
  }
  void hook(const std::string& script) {
    repo.write(".git/hooks/pre-commit", script);
    std::filesystem::permissions(repo.root() + "/.git/hooks/pre-commit", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
  }
  std::string head() const { return test::trimmed(repo.git("rev-parse HEAD")); }
  int hook_runs() const {
    if (!repo.exists(".git/hook.log")) return 0;
    const std::string log = repo.read(".git/hook.log");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }
};

}  // namespace

TEST_F(CommitHooks, ALongRefusalIsKeptWholeAndSkipHooksCommitsOnceWithoutThem) {
  hook(lint_hook("exit 1"));
  app->commit_input.set_text("Fix the redraw");
  app->commit_from_input();
  EXPECT_EQ(head(), base);
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(*app->notice, "git commit failed: lint: 200 problems");
  ASSERT_TRUE(app->command_output);
  EXPECT_EQ(app->command_output->title, "git commit");
  const std::string& text = app->command_output->text;
  for (const char* line : {"src/a.c:1: trailing space\n", "src/a.c:200: trailing space\n", "lint: 200 problems"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(app->commit_input.text(), "Fix the redraw") << "a refused commit keeps its message";

  // The same refusal again is a new one: the window shows it from its top.
  const uint64_t first = app->command_output->serial;
  app->commit_from_input();
  ASSERT_TRUE(app->command_output);
  EXPECT_NE(app->command_output->serial, first);
  EXPECT_EQ(hook_runs(), 2);

  app->skip_hooks = true;
  app->commit_from_input();
  EXPECT_NE(head(), base);
  EXPECT_EQ(hook_runs(), 2) << "Skip hooks ran the hook";
  EXPECT_FALSE(app->command_output) << "the old refusal outlived a commit";
  EXPECT_FALSE(app->notice);
  EXPECT_FALSE(app->skip_hooks) << "Skip hooks must hold for one commit only";
}

TEST_F(CommitHooks, CancelWhileTheHookWaitsStopsItAndCommitsNothing) {
  const std::string fifo = repo.root() + "/.git/hook.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  hook(lint_hook("read line < .git/hook.fifo\nexit 1"));
  app->load_wait = LoadJob::Clock::duration::zero();
  app->commit_input.set_text("Fix the redraw");
  app->commit_from_input();
  ASSERT_TRUE(app->local_job);
  EXPECT_TRUE(app->local_job->cancellable());
  // Caps far past any machine's time: the loop ends on the condition.
  for (int i = 0; i < 3000 && app->local_job->progress_text() != "Running pre-commit hook…"; ++i) ::usleep(10000);
  EXPECT_EQ(app->local_job->progress_text(), "Running pre-commit hook…");
  for (int i = 0; i < 3000 && !repo.exists(".git/hook.pid"); ++i) ::usleep(10000);
  ASSERT_TRUE(repo.exists(".git/hook.pid"));
  const pid_t hook_pid = std::stoi(repo.read(".git/hook.pid"));

  app->cancel_local_job();
  EXPECT_EQ(app->local_job->progress_text(), "Cancelling committing…");
  app->settle_local_job(LoadJob::Clock::duration::max());
  EXPECT_FALSE(app->local_job);
  // Its group was ended before the job did; only the reaping may lag.
  for (int i = 0; i < 3000 && !has_ended(hook_pid); ++i) ::usleep(10000);
  EXPECT_TRUE(has_ended(hook_pid)) << "the hook outlived the cancel";
  if (!has_ended(hook_pid)) ::kill(hook_pid, SIGKILL);
  EXPECT_EQ(head(), base);
  ASSERT_TRUE(app->notice);
  EXPECT_NE(app->notice->find("cancelled"), std::string::npos) << *app->notice;
  EXPECT_FALSE(app->command_output) << "a cancel is no refusal to show";
  EXPECT_EQ(app->commit_input.text(), "Fix the redraw");
}
