// SIGTERM and SIGINT end a window whose event loop runs, through the loop, and
// one whose loop is stuck (a frame that does not end), through the watchdog,
// which removes the files the window's objects would have removed. Each case
// runs in a child process: the signal is real and the child is what ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "host/quit_on_signal.h"

namespace fs = std::filesystem;

namespace {

enum class Loop { Runs, Stuck };

// Starts a child that sets up QuitOnSignals with `file` to remove, says it is
// ready on a pipe, then runs its event loop or never returns to it.
pid_t start_child(Loop loop, const std::string& file) {
  int ready[2];
  EXPECT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    int argc = 1;
    char name[] = "quit_on_signal_child";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int status = 0;
    {
      vanto_ui::QuitOnSignals quit;
      quit.remove_at_forced_end(file);
      const char byte = 'r';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(90);
      // A paint that never ends: signals are handled, the loop never runs.
      while (loop == Loop::Stuck) ::pause();
      status = QCoreApplication::exec();
    }  // the watchdog stops here, leaving the file to its owner
    ::_exit(status);
  }
  ::close(ready[1]);
  char byte = 0;
  while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  EXPECT_EQ(byte, 'r') << "the child did not get ready";
  return pid;
}

}  // namespace

TEST(QuitOnSignals, TheProcessEndsWhetherOrNotItsLoopRuns) {
  const struct {
    const char* name;
    Loop loop;
    int signo;
    bool file_removed;  // by the watchdog; a running loop leaves it to its owner
  } rows[] = {
      {"loop runs, SIGTERM", Loop::Runs, SIGTERM, false},
      {"loop runs, SIGINT", Loop::Runs, SIGINT, false},
      {"loop stuck, SIGTERM", Loop::Stuck, SIGTERM, true},
      {"loop stuck, SIGINT", Loop::Stuck, SIGINT, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path file = fs::temp_directory_path() / ("vanto-quit-" + std::to_string(::getpid()) + ".sock");
    std::ofstream(file) << "socket";
    const pid_t pid = start_child(row.loop, file.string());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, row.signo), 0);
    // Without the watchdog a stuck child never ends: the test's own time
    // limit ends it and the case fails.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 128 + row.signo);
    EXPECT_EQ(fs::exists(file), !row.file_removed);
    fs::remove(file);
  }
}
