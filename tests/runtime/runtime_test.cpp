/*
 * Tests bounded_command::run, which starts a program with arguments and input bytes and returns
 * either its captured output and exit status or an Error kind. Together the tests cover the output
 * cap, the timeout, cancelling through an atomic flag, the working directory, environment and
 * session options, and returning when the direct child exits. shell_words::split is checked
 * against a table of quoting cases.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "runtime/bounded_command.h"
#include "runtime/shell_words.h"

using namespace std::chrono_literals;

TEST(BoundedCommand, OutputStatusAndInput) {
  // The fourth argument caps the output and the fifth bounds the run time, as the failure tests
  // below show.
  auto r = bounded_command::run("sh", {"-c", "cat; echo to-err >&2; exit 3"}, "hello\nworld\n", 65536, 5s);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->stdout_bytes, "hello\nworld\n");
  EXPECT_EQ(r->stderr_bytes, "to-err\n");
  EXPECT_EQ(r->exit_status, 3);
  // The input is 1 << 20 = 1048576 bytes, far over the 65536 output cap, so the cap limits output
  // only; wc prints the count.
  auto big_input = bounded_command::run("wc", {"-c"}, std::string(1 << 20, 'x'), 65536, 5s);
  ASSERT_TRUE(big_input);
  EXPECT_EQ(big_input->stdout_bytes, "1048576\n");
}

TEST(BoundedCommand, Failures) {
  auto missing = bounded_command::run("no-such-program-anywhere", {}, "", 100, 1s);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, bounded_command::Error::NotFound);
  // The file exists but cannot be executed, which gives StartFailed rather than NotFound.
  auto not_exec = bounded_command::run("/etc/hostname", {}, "", 100, 1s);
  ASSERT_FALSE(not_exec);
  EXPECT_EQ(not_exec.error().kind, bounded_command::Error::StartFailed);

  const auto start = std::chrono::steady_clock::now();
  auto slow = bounded_command::run("sleep", {"30"}, "", 100, 200ms);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, bounded_command::Error::TimedOut);
  // The bound is well above the 200 ms limit but far below sleep's 30 s, so passing means the
  // child was killed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // killed, not waited for

  // yes writes without end, so only the output cap can stop it.
  auto chatty = bounded_command::run("yes", {}, "", 65536, 5s);
  ASSERT_FALSE(chatty);
  EXPECT_EQ(chatty.error().kind, bounded_command::Error::OutputTooLarge);

  // A child that exits without reading its input does not kill us with SIGPIPE.
  auto deaf = bounded_command::run("true", {}, std::string(1 << 20, 'x'), 100, 5s);
  // The input is written to a child that has already closed it, yet run still succeeds with the
  // child's status.
  ASSERT_TRUE(deaf);
  EXPECT_EQ(deaf->exit_status, 0);
  auto killed = bounded_command::run("sh", {"-c", "kill -TERM $$"}, "", 100, 5s);
  ASSERT_TRUE(killed);
  // A child ended by a signal reports 128 plus the signal number; SIGTERM (15) gives 143.
  EXPECT_EQ(killed->exit_status, 128 + SIGTERM);
}

namespace {

// Waits, without a fixed sleep, for `done` to hold; false after a generous limit.
template <class F>
bool eventually(F done) {
  // The 60 s limit only catches a hang and is never the normal way out of the loop.
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    // Yielding instead of sleeping returns as soon as done() holds.
    std::this_thread::yield();
  }
  return true;
}

// Signal 0 only tests whether the process exists; only ESRCH counts as gone, so EPERM still counts
// as alive.
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(BoundedCommand, PlaceEnvironmentAndSession) {
  // The pid in the name keeps concurrent test runs from sharing a folder.
  const auto dir = std::filesystem::temp_directory_path() / ("bc-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ::setenv("SELVANE_TEST_DROPPED", "x", 1);
  ::setenv("SELVANE_TEST_REPLACED", "old", 1);
  bounded_command::Options options;
  options.cwd = dir.string();
  options.env_unset = {"SELVANE_TEST_DROPPED"};
  options.env_set = {{"SELVANE_TEST_REPLACED", "new"}, {"SELVANE_TEST_ADDED", "a b"}};
  options.new_session = true;
  // The script prints its directory, the three variables, how many times the replaced variable
  // appears (it must be exactly 1), and whether field 6 of /proc/$$/stat, its session id, equals
  // its own pid.
  auto r =
      bounded_command::run("sh",
                           {"-c",
                            "pwd; echo \"${SELVANE_TEST_DROPPED-unset}|$SELVANE_TEST_REPLACED|$SELVANE_TEST_ADDED\"; "
                            "env | grep -c '^SELVANE_TEST_REPLACED='; "
                            "test \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ && echo own-session"},
                           "", options);
  ::unsetenv("SELVANE_TEST_DROPPED");
  ::unsetenv("SELVANE_TEST_REPLACED");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->stdout_bytes, std::filesystem::canonical(dir).string() + "\nunset|new|a b\n1\nown-session\n");
  std::filesystem::remove_all(dir);
}

TEST(BoundedCommand, LongOutputKeepsHeadAndTail) {
  bounded_command::Options options;
  // Output past the limit keeps a head and a tail with a marker between them, and with
  // keep_going_over_limit the child is not killed.
  options.output_limit = 4000;
  options.keep_going_over_limit = true;
  auto r = bounded_command::run("sh", {"-c", "echo first; seq 1 200000; echo last >&2; echo end"}, "", options);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->exit_status, 0);  // not killed half-way
  EXPECT_TRUE(r->truncated);
  EXPECT_LT(r->stdout_bytes.size(), 2100u);
  EXPECT_EQ(r->stdout_bytes.rfind("first\n1\n2\n", 0), 0u);
  EXPECT_NE(r->stdout_bytes.find("bytes left out"), std::string::npos);
  EXPECT_TRUE(r->stdout_bytes.ends_with("199999\n200000\nend\n"));
  EXPECT_EQ(r->stderr_bytes, "last\n");
}

// A child that leaves something running in the background with our pipes
// open is done when it ends, not when the background job lets go.
TEST(BoundedCommand, EndsWhenTheChildEndsDespiteHeldPipes) {
  // The background sleep inherits the pipes and lives for 300 s; run must return once sh exits
  // with 4, and the sleep's pid comes back on stdout.
  auto r = bounded_command::run("sh", {"-c", "sleep 300 & echo $!; exit 4"}, "", bounded_command::Options{});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->exit_status, 4);
  // The leftover sleep is killed so that it does not outlive the test.
  const pid_t held = std::stoi(r->stdout_bytes);
  ::kill(held, SIGKILL);
}

// Cancelling ends the whole group the child started, at any point.
TEST(BoundedCommand, CancelEndsTheGroup) {
  const auto dir = std::filesystem::temp_directory_path() / ("bc-cancel-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto pid_file = dir / "pid";
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    // Cancelling waits until the file ends in a newline, so the pid is fully written and the
    // grandchild exists before the cancel.
    if (eventually([&] { return !read_file(pid_file).empty() && read_file(pid_file).back() == '\n'; })) cancel = true;
  });
  bounded_command::Options options;
  // new_session gives the shell its own group, and cancelling ends that group together with the
  // background sleep.
  options.new_session = true;
  options.cancel = &cancel;
  auto r = bounded_command::run("sh", {"-c", "sleep 300 & echo $! > '" + pid_file.string() + "'; wait"}, "", options);
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, bounded_command::Error::Cancelled);
  const pid_t grandchild = std::stoi(read_file(pid_file));
  // Polls, because the grandchild may take a moment to vanish after the cancel.
  EXPECT_TRUE(eventually([&] { return process_gone(grandchild); })) << "the background sleep outlived the cancel";
  std::filesystem::remove_all(dir);
}

TEST(ShellWords, Splitting) {
  // Each case maps input text to words: quotes group words, '' yields an empty word, an escaped
  // space joins words, and backslash-newline vanishes. Inside double quotes $HOME stays literal,
  // \" becomes a quote and \x keeps its backslash; 'it'\''s' joins three pieces into it's.
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"store --file ~/.creds", {"store", "--file", "~/.creds"}},
      {"a 'b c' \"d e\"", {"a", "b c", "d e"}},
      {"'' x", {"", "x"}},
      {"a\\ b c", {"a b", "c"}},
      {"\"$HOME \\\"q\\\" \\x\"", {"$HOME \"q\" \\x"}},
      {"'it'\\''s'", {"it's"}},
      {"C:\\\\tools\\\\helper.exe --x", {"C:\\tools\\helper.exe", "--x"}},
      {"a\\\nb", {"ab"}},
  };
  for (const auto& c : cases) {
    auto r = shell_words::split(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(*r, c.words) << c.text;
  }
  // Unclosed quotes and a trailing backslash are errors, not words.
  for (const char* bad : {"'open", "\"open", "trailing\\"}) EXPECT_FALSE(shell_words::split(bad)) << bad;
}
