#pragma once
// A program that runs beside its caller and talks through its standard input
// and output, one bounded read or write at a time (a protocol peer, where
// bounded_command::run is a call that collects everything at the end). Its
// standard error is kept aside in memory, never in a pipe that could fill
// while nobody reads it. Ending the object kills a child still running.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "runtime/child_process.h"

namespace piped_child {

class PipedChild {
 public:
  // `cwd` empty: the caller's working directory. The error is the reason in words.
  static std::expected<PipedChild, std::string> start(const std::string& program, const std::vector<std::string>& args,
                                                      const std::string& cwd);
  PipedChild(PipedChild&& other) noexcept;
  PipedChild& operator=(PipedChild&&) = delete;
  ~PipedChild();

  // Up to `size` bytes of the child's output; 0 once it has closed it.
  // Fails with "timed out" when nothing comes within `limit`.
  std::expected<size_t, std::string> read(char* buffer, size_t size, std::chrono::milliseconds limit);
  // All of `data`, or a failure: "timed out", "input closed" once the child
  // has stopped reading, or the system's words.
  std::expected<void, std::string> write(const char* data, size_t size, std::chrono::milliseconds limit);
  // Closes the child's input and waits up to `limit` for it to end; kills it
  // then. Its exit status (128 + signal number), or -1 when it had to be killed.
  int finish(std::chrono::milliseconds limit);
  // What the child wrote to its standard error so far, up to `limit` bytes.
  std::string error_output(size_t limit) const;

 private:
  PipedChild(pid_t pid, child_process::Fd in, child_process::Fd out, child_process::Fd err)
      : pid_(pid), in_(std::move(in)), out_(std::move(out)), err_(std::move(err)) {}
  pid_t pid_ = -1;
  child_process::Fd in_, out_, err_;
};

}  // namespace piped_child
