#include "runtime/bounded_command.h"

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace bounded_command {
namespace {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

bool make_pipe(Fd& read_end, Fd& write_end) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return false;
  read_end.fd = p[0];
  write_end.fd = p[1];
  return true;
}

// Writes without letting a closed pipe raise SIGPIPE in this process: the
// signal is blocked on this thread for the write and a pending one consumed.
ssize_t write_no_sigpipe(int fd, const char* data, size_t size) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  const ssize_t n = ::write(fd, data, size);
  const int saved = errno;
  if (n < 0 && saved == EPIPE) {
    const timespec zero{0, 0};
    sigtimedwait(&pipe_only, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return n;
}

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

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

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

// Kills the child and reaps it so that no zombie is left behind.
void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::expected<Output, Error> run(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& stdin_bytes, size_t output_limit,
                                 std::chrono::milliseconds timeout) {
  Fd in_r, in_w, out_r, out_w, err_r, err_w;
  if (!make_pipe(in_r, in_w) || !make_pipe(out_r, out_w) || !make_pipe(err_r, err_w))
    return std::unexpected(Error{Error::StartFailed, errno, std::string("pipe: ") + std::strerror(errno)});

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_r.fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_w.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_w.fd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling, whatever the parent set.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    const Error::Kind kind = rc == ENOENT ? Error::NotFound : Error::StartFailed;
    return std::unexpected(Error{kind, rc, program + ": " + std::strerror(rc)});
  }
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
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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
  int status = 0;
  while (true) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) return std::unexpected(Error{Error::Io, errno, "waitpid failed"});
    if (std::chrono::steady_clock::now() >= deadline) {
      kill_and_reap(pid);
      return std::unexpected(Error{Error::TimedOut, 0, program + ": timed out"});
    }
    ::usleep(1000);
  }
  out.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  guard.handed_over = true;
  return out;
}

}  // namespace bounded_command
