#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "runtime/bounded_command.h"
#include "runtime/shell_words.h"

using namespace std::chrono_literals;

TEST(BoundedCommand, OutputStatusAndInput) {
  auto r = bounded_command::run("sh", {"-c", "cat; echo to-err >&2; exit 3"}, "hello\nworld\n", 65536, 5s);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->stdout_bytes, "hello\nworld\n");
  EXPECT_EQ(r->stderr_bytes, "to-err\n");
  EXPECT_EQ(r->exit_status, 3);
  auto big_input = bounded_command::run("wc", {"-c"}, std::string(1 << 20, 'x'), 65536, 5s);
  ASSERT_TRUE(big_input);
  EXPECT_EQ(big_input->stdout_bytes, "1048576\n");
}

TEST(BoundedCommand, Failures) {
  auto missing = bounded_command::run("no-such-program-anywhere", {}, "", 100, 1s);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, bounded_command::Error::NotFound);
  auto not_exec = bounded_command::run("/etc/hostname", {}, "", 100, 1s);
  ASSERT_FALSE(not_exec);
  EXPECT_EQ(not_exec.error().kind, bounded_command::Error::StartFailed);

  const auto start = std::chrono::steady_clock::now();
  auto slow = bounded_command::run("sleep", {"30"}, "", 100, 200ms);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, bounded_command::Error::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // killed, not waited for

  auto chatty = bounded_command::run("yes", {}, "", 65536, 5s);
  ASSERT_FALSE(chatty);
  EXPECT_EQ(chatty.error().kind, bounded_command::Error::OutputTooLarge);

  // A child that exits without reading its input does not kill us with SIGPIPE.
  auto deaf = bounded_command::run("true", {}, std::string(1 << 20, 'x'), 100, 5s);
  ASSERT_TRUE(deaf);
  EXPECT_EQ(deaf->exit_status, 0);
  auto killed = bounded_command::run("sh", {"-c", "kill -TERM $$"}, "", 100, 5s);
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->exit_status, 128 + SIGTERM);
}

TEST(ShellWords, Splitting) {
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
  for (const char* bad : {"'open", "\"open", "trailing\\"}) EXPECT_FALSE(shell_words::split(bad)) << bad;
}
