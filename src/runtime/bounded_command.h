#pragma once
// Runs a program with arguments and standard input, under an output limit and
// a time limit, and collects what it wrote. A child that overruns either is
// killed, unless the caller lets it run on past the output limit.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bounded_command {

struct Output {
  std::string stdout_bytes;
  std::string stderr_bytes;
  int exit_status = 0;  // 128 + signal number when a signal ended it
  // The middle of a stream was left out (Options::keep_going_over_limit).
  bool truncated = false;
  bool success() const { return exit_status == 0; }
};

struct Error {
  enum Kind { NotFound, StartFailed, TimedOut, OutputTooLarge, Cancelled, Io } kind;
  int os_error = 0;  // errno, for start failures and I/O errors
  std::string message;
};

struct Options {
  std::string cwd;                                           // empty: the caller's
  std::vector<std::string> env_unset;                        // removed from the inherited environment
  std::vector<std::pair<std::string, std::string>> env_set;  // added or replaced
  // Its own session and process group: it cannot prompt on a terminal, and
  // ending it (cancel, time limit) ends everything it started.
  bool new_session = false;
  // Turning true ends the child; the run fails with Cancelled.
  const std::atomic<bool>* cancel = nullptr;
  size_t output_limit = 1 << 20;  // standard output and standard error together
  // Past the limit a stream keeps its first and last halves and the child
  // runs on, for programs that must not be stopped half-way.
  bool keep_going_over_limit = false;
  std::chrono::milliseconds timeout = std::chrono::milliseconds::max();  // max(): none
  // Called with the child's process id about ten times a second while it
  // runs, on the calling thread: to see what it is doing.
  std::function<void(pid_t)> watch;
};

// `program` is looked up in PATH unless it contains a "/".
std::expected<Output, Error> run(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& stdin_bytes, const Options& options);
// The output limit counts standard output and standard error together.
std::expected<Output, Error> run(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& stdin_bytes, size_t output_limit,
                                 std::chrono::milliseconds timeout);

}  // namespace bounded_command
