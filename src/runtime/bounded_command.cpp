#include "runtime/bounded_command.h"

#include <poll.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

}  // namespace

std::expected<Output, Error> run(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& stdin_bytes, size_t output_limit,
                                 std::chrono::milliseconds timeout) {
  Fd in_r, in_w, out_r, out_w, err_r, err_w;
  if (!make_pipe(in_r, in_w) || !make_pipe(out_r, out_w) || !make_pipe(err_r, err_w))
    return std::unexpected(Error{Error::StartFailed, errno, std::string("pipe: ") + std::strerror(errno)});

  auto started = spawn(program, args, in_r.fd, out_w.fd, err_w.fd);
  if (!started) {
    const int rc = started.error();
    const Error::Kind kind = rc == ENOENT ? Error::NotFound : Error::StartFailed;
    return std::unexpected(Error{kind, rc, program + ": " + std::strerror(rc)});
  }
  const pid_t pid = *started;
  in_r.reset();
  out_w.reset();
  err_w.reset();
  set_nonblocking(in_w.fd);
  set_nonblocking(out_r.fd);
  set_nonblocking(err_r.fd);

  Output out;
  OutputGuard guard{out};
  size_t written = 0;
  if (stdin_bytes.empty()) in_w.reset();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (out_r.fd >= 0 || err_r.fd >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill_and_reap(pid);
      return std::unexpected(Error{Error::TimedOut, 0, program + ": timed out"});
    }
    pollfd fds[3];
    int n = 0;
    if (in_w.fd >= 0) fds[n++] = {in_w.fd, POLLOUT, 0};
    if (out_r.fd >= 0) fds[n++] = {out_r.fd, POLLIN, 0};
    if (err_r.fd >= 0) fds[n++] = {err_r.fd, POLLIN, 0};
    const int ready = ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) {
      const int e = errno;
      kill_and_reap(pid);
      return std::unexpected(Error{Error::Io, e, std::string("poll: ") + std::strerror(e)});
    }
    for (int i = 0; i < n && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_w.fd) {
        const ssize_t w = write_no_sigpipe(in_w.fd, stdin_bytes.data() + written, stdin_bytes.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A child that does not read its input (or exits) closes the pipe: stop writing.
        if (w < 0 && errno != EAGAIN && errno != EINTR) in_w.reset();
        if (written == stdin_bytes.size()) in_w.reset();
        continue;
      }
      Fd& src = fds[i].fd == out_r.fd ? out_r : err_r;
      std::string& dst = fds[i].fd == out_r.fd ? out.stdout_bytes : out.stderr_bytes;
      char buf[16384];
      const ssize_t r = ::read(src.fd, buf, sizeof buf);
      if (r > 0) {
        append_wiping_old(dst, buf, static_cast<size_t>(r));
        OPENSSL_cleanse(buf, static_cast<size_t>(r));
        if (out.stdout_bytes.size() + out.stderr_bytes.size() > output_limit) {
          kill_and_reap(pid);
          return std::unexpected(Error{Error::OutputTooLarge, 0, program + ": output exceeds the limit"});
        }
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        src.reset();
      }
    }
  }
  in_w.reset();
  // Both outputs closed; the child is ending. Wait for it within the deadline.
  const int status = wait_until(pid, deadline);
  if (status == kLost) return std::unexpected(Error{Error::Io, errno, "waitpid failed"});
  if (status == kStillRunning) {
    kill_and_reap(pid);
    return std::unexpected(Error{Error::TimedOut, 0, program + ": timed out"});
  }
  out.exit_status = status;
  guard.handed_over = true;
  return out;
}

}  // namespace bounded_command
