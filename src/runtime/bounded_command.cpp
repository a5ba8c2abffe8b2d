#include "runtime/bounded_command.h"

#include <poll.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "runtime/child_process.h"

namespace bounded_command {
namespace {

using namespace child_process;

void wipe(std::string& s) {
  s.resize(s.capacity());
  OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

// Wipes what was collected when the run fails; a successful run hands the
// output over to the caller.
struct OutputGuard {
  Output& out;
  bool handed_over = false;
  ~OutputGuard() {
    if (handed_over) return;
    wipe(out.stdout_bytes);
    wipe(out.stderr_bytes);
  }
};

// The output may be a secret (a credential helper's answer): growing a
// buffer copies it by hand so that the old block is wiped before it is freed.
void append_wiping_old(std::string& dst, const char* data, size_t size) {
  if (dst.size() + size > dst.capacity()) {
    std::string bigger;
    bigger.reserve(std::max(dst.capacity() * 2, dst.size() + size));
    bigger.append(dst);
    wipe(dst);
    dst.swap(bigger);
  }
  dst.append(data, size);
}

Error timed_out(const std::string& program) { return Error{Error::TimedOut, 0, program + ": timed out"}; }

// The child and the parent's ends of its three pipes.
struct Child {
  pid_t pid = -1;
  Fd input;   // its standard input, written here
  Fd output;  // its standard output
  Fd errors;  // its standard error
};

std::expected<Child, Error> start(const std::string& program, const std::vector<std::string>& args) {
  Fd in_r, in_w, out_r, out_w, err_r, err_w;
  if (!make_pipe(in_r, in_w) || !make_pipe(out_r, out_w) || !make_pipe(err_r, err_w))
    return std::unexpected(Error{Error::StartFailed, errno, std::string("pipe: ") + std::strerror(errno)});
  auto started = spawn(program, args, in_r.fd, out_w.fd, err_w.fd);
  if (!started) {
    const int rc = started.error();
    const Error::Kind kind = rc == ENOENT ? Error::NotFound : Error::StartFailed;
    return std::unexpected(Error{kind, rc, program + ": " + std::strerror(rc)});
  }
  // The child's ends are its own now: holding them here would keep its
  // outputs open after it exits.
  in_r.reset();
  out_w.reset();
  err_w.reset();
  set_nonblocking(in_w.fd);
  set_nonblocking(out_r.fd);
  set_nonblocking(err_r.fd);
  return Child{*started, std::move(in_w), std::move(out_r), std::move(err_r)};
}

// Writes what the input pipe takes now; closes it when all is written or the
// child stopped reading.
void feed_input(Fd& input, const std::string& bytes, size_t& written) {
  const ssize_t w = write_no_sigpipe(input.fd, bytes.data() + written, bytes.size() - written);
  if (w > 0) written += static_cast<size_t>(w);
  // A child that does not read its input (or exits) closes the pipe: stop writing.
  if (w < 0 && errno != EAGAIN && errno != EINTR) input.reset();
  if (written == bytes.size()) input.reset();
}

// Reads what one output has ready; closes it at its end.
void collect_output(Fd& source, std::string& collected) {
  char buf[16384];
  const ssize_t r = ::read(source.fd, buf, sizeof buf);
  if (r > 0) {
    append_wiping_old(collected, buf, static_cast<size_t>(r));
    OPENSSL_cleanse(buf, static_cast<size_t>(r));
  } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
    source.reset();
  }
}

// Feeds the input and collects both outputs until the child closes them. On
// an error (the deadline, the output limit, a failed poll) the child is
// killed and the error returned.
std::optional<Error> exchange(Child& child, const std::string& program, const std::string& stdin_bytes,
                              size_t output_limit, std::chrono::steady_clock::time_point deadline, Output& out) {
  size_t written = 0;
  if (stdin_bytes.empty()) child.input.reset();
  while (child.output.fd >= 0 || child.errors.fd >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill_and_reap(child.pid);
      return timed_out(program);
    }
    pollfd fds[3];
    int n = 0;
    if (child.input.fd >= 0) fds[n++] = {child.input.fd, POLLOUT, 0};
    if (child.output.fd >= 0) fds[n++] = {child.output.fd, POLLIN, 0};
    if (child.errors.fd >= 0) fds[n++] = {child.errors.fd, POLLIN, 0};
    const int ready = ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) {
      const int e = errno;
      kill_and_reap(child.pid);
      return Error{Error::Io, e, std::string("poll: ") + std::strerror(e)};
    }
    for (int i = 0; i < n && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      // A descriptor closed earlier in this round is -1 and matches nothing.
      if (fds[i].fd == child.input.fd) {
        feed_input(child.input, stdin_bytes, written);
        continue;
      }
      if (fds[i].fd == child.output.fd)
        collect_output(child.output, out.stdout_bytes);
      else
        collect_output(child.errors, out.stderr_bytes);
      if (out.stdout_bytes.size() + out.stderr_bytes.size() > output_limit) {
        kill_and_reap(child.pid);
        return Error{Error::OutputTooLarge, 0, program + ": output exceeds the limit"};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<Output, Error> run(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& stdin_bytes, size_t output_limit,
                                 std::chrono::milliseconds timeout) {
  auto child = start(program, args);
  if (!child) return std::unexpected(std::move(child.error()));
  Output out;
  OutputGuard guard{out};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (auto failed = exchange(*child, program, stdin_bytes, output_limit, deadline, out))
    return std::unexpected(std::move(*failed));
  child->input.reset();
  // Both outputs closed; the child is ending. Wait for it within the deadline.
  const int status = wait_until(child->pid, deadline);
  if (status == kLost) return std::unexpected(Error{Error::Io, errno, "waitpid failed"});
  if (status == kStillRunning) {
    kill_and_reap(child->pid);
    return std::unexpected(timed_out(program));
  }
  out.exit_status = status;
  guard.handed_over = true;
  return out;
}

}  // namespace bounded_command
