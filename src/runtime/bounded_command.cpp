#include "runtime/bounded_command.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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
  Fd exited;  // readable once it has ended (a pidfd; -1 where the kernel has none)
};

std::expected<Child, Error> start(const std::string& program, const std::vector<std::string>& args,
                                  const Options& options) {
  Fd in_r, in_w, out_r, out_w, err_r, err_w;
  if (!make_pipe(in_r, in_w) || !make_pipe(out_r, out_w) || !make_pipe(err_r, err_w))
    return std::unexpected(Error{Error::StartFailed, errno, std::string("pipe: ") + std::strerror(errno)});
  std::vector<std::string> environment;
  Place place{.cwd = options.cwd, .environment = nullptr, .new_session = options.new_session};
  if (!options.env_unset.empty() || !options.env_set.empty()) {
    environment = environment_with(options.env_unset, options.env_set);
    place.environment = &environment;
  }
  auto started = spawn(program, args, in_r.fd, out_w.fd, err_w.fd, place);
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
  Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, *started, 0)));
  return Child{*started, std::move(in_w), std::move(out_r), std::move(err_r), std::move(exited)};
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

// One output as it is collected. Under a cap (keep_going_over_limit) it
// keeps its first `cap / 2` bytes and, in `tail`, the latest ones.
struct Stream {
  std::string& text;
  size_t cap = 0;  // 0: everything is kept
  std::string tail;
  size_t left_out = 0;

  void add(const char* data, size_t size) {
    if (cap == 0) {
      append_wiping_old(text, data, size);
      return;
    }
    if (text.size() < cap / 2) {
      const size_t room = std::min(size, cap / 2 - text.size());
      text.append(data, room);
      data += room;
      size -= room;
    }
    if (size == 0) return;
    tail.append(data, size);
    const size_t keep = cap - cap / 2;
    if (tail.size() > 2 * keep) {
      left_out += tail.size() - keep;
      tail.erase(0, tail.size() - keep);
    }
  }
  // Joins the head and the tail once the child is done.
  bool finish() {
    if (tail.size() > cap - cap / 2) {
      left_out += tail.size() - (cap - cap / 2);
      tail.erase(0, tail.size() - (cap - cap / 2));
    }
    if (left_out > 0) text += "\n[... " + std::to_string(left_out) + " bytes left out ...]\n";
    text += tail;
    return left_out > 0;
  }
};

// Reads what one output has ready; closes it at its end.
void collect_output(Fd& source, Stream& collected) {
  char buf[16384];
  const ssize_t r = ::read(source.fd, buf, sizeof buf);
  if (r > 0) {
    collected.add(buf, static_cast<size_t>(r));
    OPENSSL_cleanse(buf, static_cast<size_t>(r));
  } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
    source.reset();
  }
}

// Whether the child has ended, without reaping it.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

void end_child(const Child& child, const Options& options) {
  if (options.new_session)
    end_group_and_reap(child.pid, std::chrono::seconds(2));
  else
    kill_and_reap(child.pid);
}

// Feeds the input and collects both outputs until the child closes them or
// ends (something it started in the background may hold them open). On an
// error (the deadline, the output limit, a cancel, a failed poll) the child
// is ended and the error returned.
std::optional<Error> exchange(Child& child, const std::string& program, const std::string& stdin_bytes,
                              const Options& options, std::chrono::steady_clock::time_point deadline, Output& out) {
  const size_t cap = options.keep_going_over_limit ? options.output_limit / 2 : 0;
  Stream output{out.stdout_bytes, cap, {}, 0};
  Stream errors{out.stderr_bytes, cap, {}, 0};
  size_t written = 0;
  if (stdin_bytes.empty()) child.input.reset();
  bool ended = false;
  auto next_watch = std::chrono::steady_clock::now();
  while (child.output.fd >= 0 || child.errors.fd >= 0) {
    if (options.cancel && options.cancel->load()) {
      end_child(child, options);
      return Error{Error::Cancelled, 0, program + ": cancelled"};
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      end_child(child, options);
      return timed_out(program);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    pollfd fds[4];
    int n = 0;
    if (child.input.fd >= 0) fds[n++] = {child.input.fd, POLLOUT, 0};
    if (child.output.fd >= 0) fds[n++] = {child.output.fd, POLLIN, 0};
    if (child.errors.fd >= 0) fds[n++] = {child.errors.fd, POLLIN, 0};
    // The child's end wakes the wait at once, rather than at the next round,
    // when a program it left in the background still holds the pipes (git
    // starting an automatic gc after a commit).
    if (child.exited.fd >= 0 && !ended) fds[n++] = {child.exited.fd, POLLIN, 0};
    // After the child has ended, only what is already in the pipes is read.
    const int wait_ms = ended ? 0 : static_cast<int>(std::min<long long>(left.count(), 100));
    const int ready = ::poll(fds, static_cast<nfds_t>(n), wait_ms);
    if (ready < 0 && errno != EINTR) {
      const int e = errno;
      end_child(child, options);
      return Error{Error::Io, e, std::string("poll: ") + std::strerror(e)};
    }
    if (options.watch && !ended && now >= next_watch) {
      options.watch(child.pid);
      next_watch = now + std::chrono::milliseconds(100);
    }
    if (ready == 0) {
      if (ended) break;
      ended = has_ended(child.pid);
      continue;
    }
    for (int i = 0; i < n && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == child.exited.fd) {
        ended = true;
        continue;
      }
      // A descriptor closed earlier in this round is -1 and matches nothing.
      if (fds[i].fd == child.input.fd) {
        feed_input(child.input, stdin_bytes, written);
        continue;
      }
      if (fds[i].fd == child.output.fd)
        collect_output(child.output, output);
      else
        collect_output(child.errors, errors);
      if (cap == 0 && out.stdout_bytes.size() + out.stderr_bytes.size() > options.output_limit) {
        end_child(child, options);
        return Error{Error::OutputTooLarge, 0, program + ": output exceeds the limit"};
      }
    }
  }
  if (cap > 0) {
    const bool cut_out = output.finish();
    const bool cut_err = errors.finish();
    out.truncated = cut_out || cut_err;
  }
  return std::nullopt;
}

}  // namespace

std::expected<Output, Error> run(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& stdin_bytes, const Options& options) {
  auto child = start(program, args, options);
  if (!child) return std::unexpected(std::move(child.error()));
  Output out;
  OutputGuard guard{out};
  const auto now = std::chrono::steady_clock::now();
  const auto deadline = options.timeout >= std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::time_point::max() - now)
                            ? std::chrono::steady_clock::time_point::max()
                            : now + options.timeout;
  if (auto failed = exchange(*child, program, stdin_bytes, options, deadline, out))
    return std::unexpected(std::move(*failed));
  child->input.reset();
  // Both outputs are closed or the child has ended. Wait for it within the
  // deadline, still listening for a cancel.
  while (true) {
    const auto step = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    const int status = wait_until(child->pid, step);
    if (status == kLost) return std::unexpected(Error{Error::Io, errno, "waitpid failed"});
    if (status != kStillRunning) {
      out.exit_status = status;
      break;
    }
    if (options.cancel && options.cancel->load()) {
      end_child(*child, options);
      return std::unexpected(Error{Error::Cancelled, 0, program + ": cancelled"});
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      end_child(*child, options);
      return std::unexpected(timed_out(program));
    }
  }
  guard.handed_over = true;
  return out;
}

std::expected<Output, Error> run(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& stdin_bytes, size_t output_limit,
                                 std::chrono::milliseconds timeout) {
  Options options;
  options.output_limit = output_limit;
  options.timeout = timeout;
  return run(program, args, stdin_bytes, options);
}

}  // namespace bounded_command
