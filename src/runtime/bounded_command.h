#pragma once
// Runs a program with arguments and standard input, under an output limit and
// a time limit, and collects what it wrote. A child that overruns either is
// killed.

#include <chrono>
#include <expected>
#include <string>
#include <vector>

namespace bounded_command {

struct Output {
  std::string stdout_bytes;
  std::string stderr_bytes;
  int exit_status = 0;  // 128 + signal number when a signal ended it
  bool success() const { return exit_status == 0; }
};

struct Error {
  enum Kind { NotFound, StartFailed, TimedOut, OutputTooLarge, Io } kind;
  int os_error = 0;  // errno, for start failures and I/O errors
  std::string message;
};

// `program` is looked up in PATH unless it contains a "/". The output limit
// counts standard output and standard error together.
std::expected<Output, Error> run(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& stdin_bytes, size_t output_limit,
                                 std::chrono::milliseconds timeout);

}  // namespace bounded_command
