// The pre-push hook as git runs it: on twin checkouts a hook logs its
// arguments, working directory, git's environment additions and its standard
// input; Selvane's push must leave the same log as `git push`, and a hook
// that refuses must stop the push with everything it said.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "push_twins.h"
#include "remote/remote_kind.h"
#include "remote/remote_ops.h"
#include "remote/remote_worker.h"

using namespace selvane;
using test::sh_quote;

namespace {

const char* const kLoggingHook =
    "#!/bin/sh\n"
    "{ echo \"0=$0\"; echo \"args=$*\"; echo \"pwd=$(pwd)\"; echo \"prefix=${GIT_PREFIX-unset}\"\n"
    "  echo \"exec=$GIT_EXEC_PATH\"; echo \"path=${PATH%%:*}\"; echo \"dir=${GIT_DIR-unset}\"\n"
    "  echo stdin:; cat; echo end; } >> \"$(git rev-parse --git-common-dir)/hook.log\"\n";

void install(const std::string& file, const std::string& body, mode_t mode = 0755) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file) << body;
  ::chmod(file.c_str(), mode);
}

struct Row {
  const char* name;
  std::string setup;                         // in w, before the hook is installed
  std::string hook = ".git/hooks/pre-push";  // where, from w
  mode_t mode = 0755;
  bool push_succeeds = true;
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"new branch", "git checkout -q feat && git config push.default current"},
    {"update", ""},
    {"up to date", "git reset -q --hard origin/main"},
    {"deletion", "git config remote.origin.push :refs/heads/shared"},
    {"new branch and update",
     "git config remote.origin.push refs/heads/main && git config --add remote.origin.push feat"},
    {"non-fast-forward is left out",
     "git push -q origin main 2>/dev/null && git reset -q --hard HEAD~1 && git commit -q --allow-empty -m side",
     ".git/hooks/pre-push", 0755, false},
    {"core.hooksPath relative", "git config core.hooksPath my-hooks", "my-hooks/pre-push"},
    {"not executable: skipped", "", ".git/hooks/pre-push", 0644},
};

// The log with the twin's folder written as <dir>.
std::string hook_log(const test::PushScenario& s) {
  std::ifstream in(s.w + "/.git/hook.log");
  std::string text(std::istreambuf_iterator<char>(in), {});
  for (size_t at; (at = text.find(s.dir.path())) != std::string::npos;) text.replace(at, s.dir.path().size(), "<dir>");
  return text;
}

class PrePushAgainstGit : public ::testing::TestWithParam<Row> {};

TEST_P(PrePushAgainstGit, SameLogSameRemotes) {
  const Row& row = GetParam();
  test::PushScenario ours(row.setup), theirs(row.setup);
  for (const auto* s : {&ours, &theirs}) install(s->w + "/" + row.hook, kLoggingHook, row.mode);
  const Status pushed = remote::run_push(ours.w, std::nullopt);
  const auto git = theirs.in_w("git push -q 2>&1");
  EXPECT_EQ(pushed.has_value(), row.push_succeeds) << (pushed ? "" : pushed.error().full_text());
  EXPECT_EQ(git.status == 0, row.push_succeeds) << git.out;
  EXPECT_EQ(hook_log(ours), hook_log(theirs));
  EXPECT_EQ(hook_log(ours).empty(), row.mode != 0755);
  EXPECT_EQ(ours.remotes_and_config(), theirs.remotes_and_config());
}

INSTANTIATE_TEST_SUITE_P(Rows, PrePushAgainstGit, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return test::param_name(info.param.name); });

TEST(PrePush, RefusalStopsThePushAndCarriesTheWholeOutput) {
  // Both streams, interleaved, long enough to be more than a line or two.
  std::string hook = "#!/bin/sh\ncat >/dev/null\n";
  std::string said;
  for (int i = 0; i < 200; ++i) {
    hook += "echo 'out " + std::to_string(i) + "'\necho 'err " + std::to_string(i) + "' >&2\n";
    said += "out " + std::to_string(i) + "\nerr " + std::to_string(i) + "\n";
  }
  hook += "printf 'no newline at the end'\nexit 3\n";
  said += "no newline at the end";
  test::PushScenario ours(""), theirs("");
  for (const auto* s : {&ours, &theirs}) install(s->w + "/.git/hooks/pre-push", hook);
  const std::string before = ours.remotes_and_config();
  const Status pushed = remote::run_push(ours.w, std::nullopt);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().full_text(), said + "error: failed to push some refs to '../origin.git'");
  EXPECT_EQ(ours.remotes_and_config(), before);
  // git ends with the same line and moves nothing either (it passes the
  // hook's standard output to its own, so only the hook's errors precede it).
  const auto git = theirs.in_w("git push 2>&1 >/dev/null");
  EXPECT_NE(git.status, 0);
  EXPECT_TRUE(git.out.ends_with("err 199\nerror: failed to push some refs to '../origin.git'\n")) << git.out;
  EXPECT_EQ(theirs.remotes_and_config(), before);
}

// A hook that never ends is ended by the worker's cancel, and the push with it.
TEST(PrePush, CancelEndsAHookThatWaits) {
  test::PushScenario s("");
  const std::string started = s.dir.path() + "/started";
  install(s.w + "/.git/hooks/pre-push", "#!/bin/sh\ntouch " + sh_quote(started) + "\nsleep 6017 & wait\n");
  const std::string before = s.remotes_and_config();
  {
    auto receiver = remote::spawn_worker(remote::operation_body(s.w, remote::RemoteKind::Push, std::nullopt));
    ASSERT_TRUE(receiver);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(started));
    // Letting go of the receiver cancels and joins the worker: this returns
    // only once the hook is gone.
  }
  EXPECT_EQ(s.remotes_and_config(), before);
  // The hook's child went with it: its session was ended as a whole (the
  // bracket keeps pgrep from finding the shell that runs it).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (test::run_shell("pgrep -f '[s]leep 6017' >/dev/null").status == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(test::run_shell("pgrep -f '[s]leep 6017' >/dev/null").status, 0);
}

}  // namespace
