#pragma once
// What every child process of the runtime needs: pipes that close themselves,
// a start with default signal handling, writes that never raise SIGPIPE, and
// an end that leaves no zombie.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace child_process {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Fd& operator=(Fd&& other) noexcept;
  ~Fd() { reset(); }
  void reset();
};

// Both ends close on exec.
bool make_pipe(Fd& read_end, Fd& write_end);
void set_nonblocking(int fd);
// A write to a pipe whose reader is gone fails with EPIPE instead of
// signalling this process.
ssize_t write_no_sigpipe(int fd, const char* data, size_t size);

// Where and how a child starts, beyond its program and descriptors.
struct Place {
  std::string cwd;  // empty: the caller's working directory
  // The whole environment as "NAME=value" texts; absent: the caller's.
  const std::vector<std::string>* environment = nullptr;
  // Its own session and process group: no controlling terminal to prompt
  // on, and ending it ends whatever it started.
  bool new_session = false;
};

// Starts `program` (looked up in PATH unless it has a "/") with the given
// descriptors as its standard input, output and error (-1: /dev/null), with
// default signal handling. The error is the errno of the failed start.
std::expected<pid_t, int> spawn(const std::string& program, const std::vector<std::string>& args, int in, int out,
                                int err, const Place& place = {});

// The caller's environment without the `unset` names and with `set` added
// or replaced, as spawn takes it.
std::vector<std::string> environment_with(const std::vector<std::string>& unset,
                                          const std::vector<std::pair<std::string, std::string>>& set);

// Kills the child and reaps it.
void kill_and_reap(pid_t pid);
// Asks a child that leads its own process group to end (SIGTERM to the
// group), kills the group when it is still there after `grace`, and reaps it.
void end_group_and_reap(pid_t pid, std::chrono::milliseconds grace);
// The child's exit status (128 + signal number for a signal); kStillRunning
// when it has not ended by `deadline`, kLost when it cannot be waited for.
inline constexpr int kStillRunning = -1;
inline constexpr int kLost = -2;
int wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline);

}  // namespace child_process
