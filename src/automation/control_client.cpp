/*
 * Sends one request line to a Unix socket and prints the first answer line, under a single
 * deadline shared by connect, send and receive. Newlines in the request become spaces so that it
 * stays one line. After connect the socket becomes non-blocking, and each send and recv first
 * waits through poll for the time left. Every failure is written to standard error and returns 1;
 * success prints the answer and returns 0.
 */
#include "automation/control_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>

#include "toolkit/program_name.h"
#include "toolkit/shown_text.h"

namespace vanto_ui {

namespace {

using Clock = std::chrono::steady_clock;

// Closes the socket on every return path.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Rounded up, so 0.4 ms left counts as 1 ms instead of 0, which would make wait_for give up early;
// never negative.
std::chrono::milliseconds left_until(Clock::time_point deadline) {
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()), std::chrono::milliseconds(0));
}

// Waits until the descriptor is ready for `events`; false once the deadline
// has passed.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  // An interrupted poll (EINTR) and a poll that timed out both loop back and recompute the time
  // left.
  for (;;) {
    const auto left = left_until(deadline);
    if (left.count() == 0) return false;
    pollfd p{fd, events, 0};
    // Capped at 2^30 ms so the value fits poll's int timeout.
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // the next call reports the error
  }
}

std::string seconds_text(std::chrono::milliseconds d) {
  std::ostringstream out;
  out << static_cast<double>(d.count()) / 1000.0 << " s";
  return out.str();
}

int fail(const std::string& text) {
  std::cerr << message_prefix() << terminal_text(text) << "\n";
  return 1;
}

}  // namespace

int control_client(const std::string& socket_path, const std::string& request, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const auto timed_out = [&](const std::string& waiting_for) {
    return fail("timed out after " + seconds_text(timeout) + " waiting for " + waiting_for);
  };
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path also needs room for the terminating NUL, hence >= rather than >.
  if (socket_path.size() >= sizeof addr.sun_path) return fail("socket path too long");
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const Descriptor s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return fail(std::string("cannot create a socket: ") + std::strerror(errno));

  // A listener that does not accept makes connect wait for room in its
  // queue; on a Unix socket the send timeout bounds that wait.
  const auto left = left_until(deadline);
  // E.g. 2500 ms left gives 2 s and 500000 microseconds.
  timeval tv{static_cast<time_t>(left.count() / 1000), static_cast<suseconds_t>(left.count() % 1000 * 1000)};
  ::setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // EAGAIN here means the send timeout ran out while the listener's queue stayed full.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return timed_out("a connection to " + socket_path);
    return fail("cannot connect to " + socket_path + ": " + std::strerror(errno));
  }
  ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) | O_NONBLOCK);

  std::string line = request;
  std::replace(line.begin(), line.end(), '\n', ' ');
  line += "\n";
  for (size_t done = 0; done < line.size();) {
    if (!wait_for(s.fd, POLLOUT, deadline)) return timed_out(socket_path + " to take the request");
    // MSG_NOSIGNAL makes a peer that has closed give an EPIPE error instead of a SIGPIPE that
    // would end the program.
    const ssize_t n = ::send(s.fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      return fail("cannot send to " + socket_path + ": " + std::strerror(errno));
  }

  std::string answer;
  for (;;) {
    // Bytes after the first newline are dropped; checking before reading means an answer that
    // arrived whole needs no further wait.
    if (const auto end = answer.find('\n'); end != std::string::npos) {
      answer.resize(end);
      break;
    }
    if (!wait_for(s.fd, POLLIN, deadline)) return timed_out("an answer from " + socket_path);
    char buf[4096];
    const ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
    if (n > 0) {
      answer.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      // The peer closing ends the answer even without a newline, and what arrived so far is
      // printed.
      break;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return fail("cannot read from " + socket_path + ": " + std::strerror(errno));
    }
  }
  if (answer.empty()) return fail(socket_path + " closed the connection without an answer");
  std::cout << answer << "\n";
  return 0;
}

}  // namespace vanto_ui
