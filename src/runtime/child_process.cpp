/*
 * Wraps the system calls that start, feed and end child processes. Fd owns one descriptor and
 * closes it on reset, destruction or move-assignment, and make_pipe hands out such pairs already
 * marked close-on-exec. spawn sets up the child's standard descriptors, working directory, signal
 * state and session in one posix_spawnp call, with an environment from environment_with when one
 * is given. Every way of ending a child finishes with a blocking waitpid: end_group_and_reap
 * signals the whole group before reaping the leader, and wait_until polls without blocking until a
 * deadline.
 */
#include "runtime/child_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace child_process {

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without the self check, a self-move would close the very descriptor it is about to keep.
  if (this != &other) {
    reset();
    fd = other.fd;
    other.fd = -1;
  }
  return *this;
}

void Fd::reset() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool make_pipe(Fd& read_end, Fd& write_end) {
  int p[2];
  // Close-on-exec from creation, so a child started meanwhile on another thread cannot inherit
  // these ends; the dup2 in spawn clears the flag on the child's copies.
  if (::pipe2(p, O_CLOEXEC) != 0) return false;
  read_end = Fd(p[0]);
  write_end = Fd(p[1]);
  return true;
}

// ORs into the current status flags so the others are kept.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// SIGPIPE is blocked on this thread for the write and a pending one consumed.
ssize_t write_no_sigpipe(int fd, const char* data, size_t size) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  // A SIGPIPE raised by write goes to the writing thread, so blocking it here leaves it pending
  // instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  const ssize_t n = ::write(fd, data, size);
  const int saved = errno;
  if (n < 0 && saved == EPIPE) {
    const timespec zero{0, 0};
    // Takes the pending SIGPIPE with a zero wait, so it is not delivered when the old mask comes
    // back below.
    sigtimedwait(&pipe_only, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // Restored because sigtimedwait and pthread_sigmask may change errno before the caller reads it.
  errno = saved;
  return n;
}

std::expected<pid_t, int> spawn(const std::string& program, const std::vector<std::string>& args, int in, int out,
                                int err, const Place& place) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int fds[3] = {in, out, err};
  // Each of descriptors 0, 1 and 2 gets the given one duplicated onto it, or /dev/null opened
  // read-only for input and write-only for the two outputs.
  for (int target = 0; target < 3; ++target) {
    if (fds[target] >= 0)
      posix_spawn_file_actions_adddup2(&actions, fds[target], target);
    else
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  if (!place.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, place.cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling, whatever the parent set.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  sigset_t none;
  sigemptyset(&none);
  // The child also starts with no blocked signals, whatever this thread blocks.
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (place.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);

  // argv[0] is the program as given; the pointers borrow from the strings, which outlive the call.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (place.environment) {
    for (const auto& e : *place.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  const int rc =
      ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), place.environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns its error number rather than setting errno.
  if (rc != 0) return std::unexpected(rc);
  return pid;
}

std::vector<std::string> environment_with(const std::vector<std::string>& unset,
                                          const std::vector<std::pair<std::string, std::string>>& set) {
  auto named = [](const std::string& entry, const std::string& name) {
    // A name matches only when '=' follows it at once, so "PATH" matches "PATH=/bin" but not
    // "PATHX=1".
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
  };
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    bool dropped = false;
    // Names in `set` are dropped from the inherited copy too, so the loop below adds each exactly
    // once and no name appears twice.
    for (const auto& name : unset) dropped = dropped || named(entry, name);
    for (const auto& [name, value] : set) dropped = dropped || named(entry, name);
    if (!dropped) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

void end_group_and_reap(pid_t pid, std::chrono::milliseconds grace) {
  ::kill(-pid, SIGTERM);
  // The leader is watched without being reaped: while it is a zombie its
  // group id cannot be given to anyone else, so the last kill below reaches
  // only what it left behind.
  const auto deadline = std::chrono::steady_clock::now() + grace;
  siginfo_t info{};
  while (std::chrono::steady_clock::now() < deadline) {
    info.si_pid = 0;
    // WNOWAIT checks without reaping; a failure other than EINTR, such as the child already being
    // gone, ends the wait early.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR) break;
    if (info.si_pid == pid) break;
    ::usleep(2000);
  }
  ::kill(-pid, SIGKILL);
  // The leader is reaped only after the group kill.
  kill_and_reap(pid);
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status;
  // Retries only when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

int wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  while (true) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    // exit(3) gives 3 and death by SIGKILL (9) gives 137; both are non-negative, so they never
    // collide with kStillRunning or kLost.
    if (w == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (w < 0 && errno != EINTR) return kLost;
    // The deadline is checked after each try, so a deadline already past still gets one check.
    if (std::chrono::steady_clock::now() >= deadline) return kStillRunning;
    ::usleep(1000);
  }
}

}  // namespace child_process
