/*
 * Starts a child with its standard input and output on nonblocking pipes and its standard error in
 * an anonymous memory file, then serves reads and writes that wait with poll until a deadline set
 * once per call. wait_for is the shared waiting step: read and write retry their system call after
 * each wake-up until data moves, a real error appears or the deadline passes. finish closes the
 * input and reaps the child, and leaves pid_ at -1 so the destructor, which kills and reaps any
 * positive pid, does not touch it again.
 */
#include "runtime/piped_child.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace piped_child {
namespace {

using clock = std::chrono::steady_clock;

// Waits for `events` on `fd` until `deadline`; false when it passed first.
bool wait_for(int fd, short events, clock::time_point deadline) {
  while (true) {
    // The remaining time is recomputed on every pass, so EINTR wake-ups never stretch the
    // deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    // Each poll is capped at one second; with 3500 ms left it waits 1000 ms, loops, and recomputes
    // from the clock.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read or write that follows says what is wrong
  }
}

}  // namespace

std::expected<PipedChild, std::string> PipedChild::start(const std::string& program,
                                                         const std::vector<std::string>& args, const std::string& cwd) {
  child_process::Fd in_r, in_w, out_r, out_w;
  if (!child_process::make_pipe(in_r, in_w) || !child_process::make_pipe(out_r, out_w))
    return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  child_process::Fd err(::memfd_create("stderr", MFD_CLOEXEC));
  if (err.fd < 0) return std::unexpected(std::string("memfd_create: ") + std::strerror(errno));
  auto pid = child_process::spawn(program, args, in_r.fd, out_w.fd, err.fd, {.cwd = cwd});
  if (!pid) return std::unexpected(program + ": " + std::strerror(pid.error()));
  // Only the parent's ends are made nonblocking, so read and write see EAGAIN and fall back to
  // wait_for instead of blocking.
  child_process::set_nonblocking(in_w.fd);
  child_process::set_nonblocking(out_r.fd);
  return PipedChild(*pid, std::move(in_w), std::move(out_r), std::move(err));
}

PipedChild::PipedChild(PipedChild&& other) noexcept
    : pid_(other.pid_), in_(std::move(other.in_)), out_(std::move(other.out_)), err_(std::move(other.err_)) {
  // A moved-from object gets pid -1, so its destructor skips kill_and_reap and one object alone
  // owns the child.
  other.pid_ = -1;
}

PipedChild::~PipedChild() {
  if (pid_ > 0) child_process::kill_and_reap(pid_);
}

std::expected<size_t, std::string> PipedChild::read(char* buffer, size_t size, std::chrono::milliseconds limit) {
  // A zero size or a closed output returns 0, the same value as end of output.
  if (size == 0 || out_.fd < 0) return 0;
  const auto deadline = clock::now() + limit;
  while (true) {
    const ssize_t n = ::read(out_.fd, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EAGAIN && errno != EINTR) return std::unexpected(std::string("read: ") + std::strerror(errno));
    // All retries share the deadline computed before the loop, so `limit` bounds the whole call,
    // not each attempt.
    if (!wait_for(out_.fd, POLLIN, deadline)) return std::unexpected(std::string("timed out"));
  }
}

std::expected<void, std::string> PipedChild::write(const char* data, size_t size, std::chrono::milliseconds limit) {
  const auto deadline = clock::now() + limit;
  size_t done = 0;
  while (done < size) {
    if (in_.fd < 0) return std::unexpected(std::string("input closed"));
    // Partial writes advance `done`; 10000 bytes into a pipe that takes 4096 at a time loop until
    // all are written or time runs out.
    const ssize_t n = child_process::write_no_sigpipe(in_.fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EPIPE) {
      // Dropping our end after EPIPE makes every later write fail at once with "input closed".
      in_.reset();
      return std::unexpected(std::string("input closed"));
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR)
      return std::unexpected(std::string("write: ") + std::strerror(errno));
    // A write of zero bytes falls through to the wait, like EAGAIN.
    if (!wait_for(in_.fd, POLLOUT, deadline)) return std::unexpected(std::string("timed out"));
  }
  return {};
}

int PipedChild::finish(std::chrono::milliseconds limit) {
  // Closing the input first lets a child that reads until end of input end by itself.
  in_.reset();
  if (pid_ <= 0) return -1;
  const int status = child_process::wait_until(pid_, clock::now() + limit);
  if (status == child_process::kStillRunning) {
    child_process::kill_and_reap(pid_);
    pid_ = -1;
    return -1;
  }
  pid_ = -1;
  // A negative status from wait_until is reported as -1, the same as a killed child.
  return status < 0 ? -1 : status;
}

std::string PipedChild::error_output(size_t limit) const {
  std::string text(limit, '\0');
  // pread from offset 0 ignores the file position, so each call returns the output from its start;
  // a failed read gives an empty string.
  const ssize_t n = err_.fd < 0 ? 0 : ::pread(err_.fd, text.data(), limit, 0);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

}  // namespace piped_child
