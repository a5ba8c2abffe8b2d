#include "automation/control_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "automation/control_request.h"
#include "toolkit/program_name.h"

namespace vanto_ui {

namespace {

constexpr std::string_view kSocketSuffix = ".sock";
// "<program>-<pid>.sock": stale sockets of the same program are recognised by it.
std::string socket_prefix() { return program_name() + "-"; }

// The pid in a name made by the socket below, or nothing for any other name.
std::optional<pid_t> pid_of_socket_name(std::string_view name) {
  const std::string prefix = socket_prefix();
  if (!name.starts_with(prefix) || !name.ends_with(kSocketSuffix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - kSocketSuffix.size());
  if (digits.empty() || digits.front() == '0') return std::nullopt;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return pid;
}

// Splits one connection's bytes into request lines. A line longer than
// kMaxRequestBytes is dropped as it streams in and stands in the queue as an
// empty optional, so that its refusal is answered in order.
struct LineReader {
  std::string partial;
  bool discarding = false;

  void feed(const char* data, size_t size, std::deque<std::optional<std::string>>& lines) {
    const char* const end = data + size;
    while (data < end) {
      const auto* newline = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
      const char* const stop = newline != nullptr ? newline : end;
      if (!discarding) {
        const auto take = static_cast<size_t>(stop - data);
        if (partial.size() + take > kMaxRequestBytes) {
          partial.clear();
          partial.shrink_to_fit();
          discarding = true;
        } else {
          partial.append(data, take);
        }
      }
      if (newline == nullptr) return;
      lines.push_back(discarding ? std::nullopt : std::optional<std::string>(std::move(partial)));
      partial.clear();
      discarding = false;
      data = newline + 1;
    }
  }
};

struct Connection {
  int fd;
  std::unique_ptr<QSocketNotifier> readable, writable;
  LineReader reader;
  std::deque<std::optional<std::string>> requests;  // received, not yet answered
  std::string output;                               // answers, from `sent` on not yet taken by the client
  size_t sent = 0;
  bool peer_done = false;  // the client shut its side: answer what came, then close

  explicit Connection(int f)
      : fd(f),
        readable(std::make_unique<QSocketNotifier>(f, QSocketNotifier::Read)),
        writable(std::make_unique<QSocketNotifier>(f, QSocketNotifier::Write)) {
    writable->setEnabled(false);
  }
  ~Connection() {
    // The notifiers leave the event loop before their descriptor closes.
    readable.reset();
    writable.reset();
    ::close(fd);
  }
  size_t pending() const { return output.size() - sent; }
  bool finished() const { return peer_done && requests.empty() && pending() == 0; }
};

}  // namespace

struct ControlSocket::Impl {
  AutomationTarget target;
  persist::Document& document;
  const app::ActionRegistry& registry;
  std::function<void()> on_change;
  FrameRenderer render_frame;
  std::function<void()> before_requests;
  std::string path;
  int listen_fd = -1;
  std::unique_ptr<QSocketNotifier> accepting;
  // While descriptors run out, accepting pauses and is tried again after a
  // while or when a connection closes.
  QTimer accept_retry;
  // Queued requests are answered on timer turns, one per connection a turn.
  QTimer serving;
  std::map<int, std::unique_ptr<Connection>> connections;

  Impl(AutomationTarget t, persist::Document& d, const app::ActionRegistry& r, std::function<void()> change)
      : target(t), document(d), registry(r), on_change(std::move(change)) {
    accept_retry.setSingleShot(true);
    accept_retry.setInterval(100);
    QObject::connect(&accept_retry, &QTimer::timeout, [this] { accepting->setEnabled(true); });
    serving.setSingleShot(true);
    serving.setInterval(0);
    QObject::connect(&serving, &QTimer::timeout, [this] { serve(); });
  }

  ~Impl() {
    connections.clear();
    accepting.reset();
    if (listen_fd >= 0) ::close(listen_fd);
    if (!path.empty()) ::unlink(path.c_str());
  }

  // Binds and listens; the reason when it could not.
  std::string listen() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return "XDG_RUNTIME_DIR is not set";
    if (*runtime != '/') return "XDG_RUNTIME_DIR (" + std::string(runtime) + ") is not an absolute path";
    remove_stale_control_sockets(runtime);
    const std::string where =
        std::string(runtime) + "/" + socket_prefix() + std::to_string(::getpid()) + std::string(kSocketSuffix);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (where.size() >= sizeof addr.sun_path) return "the path " + where + " is too long for a socket";
    std::memcpy(addr.sun_path, where.c_str(), where.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::string("cannot create a socket: ") + std::strerror(errno);
    ::unlink(where.c_str());
    const mode_t old = ::umask(0177);  // the socket file is the user's alone from the start
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, 8) != 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      if (bound) ::unlink(where.c_str());
      return "cannot listen at " + where + ": " + why;
    }
    path = where;
    listen_fd = fd;
    accepting = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(accepting.get(), &QSocketNotifier::activated, [this] { on_accept(); });
    return {};
  }

  void on_accept() {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The connection stays queued and the socket readable: watching it
        // now would wake this thread again at once, for ever.
        accepting->setEnabled(false);
        accept_retry.start();
      }
      return;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      ::close(fd);  // only the user who runs the window may drive it
      return;
    }
    auto conn = std::make_unique<Connection>(fd);
    QObject::connect(conn->readable.get(), &QSocketNotifier::activated, [this, fd] { on_readable(fd); });
    QObject::connect(conn->writable.get(), &QSocketNotifier::activated, [this, fd] { send_pending(fd); });
    connections[fd] = std::move(conn);
  }

  Connection* find(int fd) {
    const auto it = connections.find(fd);
    return it == connections.end() ? nullptr : it->second.get();
  }

  void close_connection(int fd) {
    connections.erase(fd);
    if (accepting && !accepting->isEnabled()) {  // a descriptor is free again
      accept_retry.stop();
      accepting->setEnabled(true);
    }
  }

  void on_readable(int fd) {
    Connection* c = find(fd);
    if (c == nullptr) return;
    char buf[65536];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) close_connection(fd);
      return;
    }
    if (n == 0) {
      c->peer_done = true;
      c->readable->setEnabled(false);
      if (c->finished()) close_connection(fd);
      return;
    }
    c->reader.feed(buf, static_cast<size_t>(n), c->requests);
    if (c->requests.empty()) return;
    // Nothing more is read from this client until its queue is answered: its
    // own socket buffer holds the rest.
    c->readable->setEnabled(false);
    serving.start();
  }

  // One request of each waiting connection, then back to the event loop, so
  // that a client with many requests neither delays the others' answers nor
  // the window's painting.
  void serve() {
    if (before_requests) before_requests();
    std::vector<int> waiting;
    for (const auto& [fd, c] : connections)
      if (!c->requests.empty()) waiting.push_back(fd);
    bool changed = false;
    for (const int fd : waiting) {
      Connection* c = find(fd);
      if (c == nullptr) continue;
      const std::optional<std::string> request = std::move(c->requests.front());
      c->requests.pop_front();
      ControlAnswer reply = request ? answer_control(target, document, registry, *request, render_frame)
                                    : ControlAnswer{control_error_answer("request longer than 1 MiB"), true};
      // A request that only reads needs no repaint: a window that is behind
      // its state must stay visibly behind for the tests that look for that.
      changed = changed || !reply.only_read;
      std::string answer = std::move(reply.text);
      answer += '\n';
      if (c->pending() > 0 && c->pending() + answer.size() > kMaxPendingAnswerBytes) {
        close_connection(fd);  // it sends but does not read its answers
        continue;
      }
      c->output += answer;
      if (c->requests.empty() && !c->peer_done) c->readable->setEnabled(true);
      send_pending(fd);
    }
    if (changed && on_change) on_change();
    for (const auto& [fd, c] : connections) {
      if (!c->requests.empty()) {
        serving.start();
        return;
      }
    }
  }

  // Writes what the client can take now; the rest waits for the socket to
  // become writable.
  void send_pending(int fd) {
    Connection* c = find(fd);
    if (c == nullptr) return;
    while (c->pending() > 0) {
      const ssize_t n = ::send(fd, c->output.data() + c->sent, c->pending(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        c->sent += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        break;
      } else {
        return close_connection(fd);  // the client went away
      }
    }
    if (c->pending() == 0) {
      c->output.clear();
      c->sent = 0;
    } else if (c->sent > c->output.size() / 2) {
      c->output.erase(0, c->sent);  // keeps the buffer's size to what is pending
      c->sent = 0;
    }
    c->writable->setEnabled(c->pending() > 0);
    if (c->finished()) close_connection(fd);
  }
};

ControlSocket::ControlSocket(AutomationTarget target, persist::Document& document, const app::ActionRegistry& registry,
                             std::function<void()> on_change)
    : impl_(std::make_unique<Impl>(target, document, registry, std::move(on_change))) {
  if (const std::string why = impl_->listen(); !why.empty())
    std::cerr << message_prefix() << "no control socket: " << why << "\n";
}

ControlSocket::~ControlSocket() = default;

const std::string& ControlSocket::path() const { return impl_->path; }

void ControlSocket::set_frame_renderer(FrameRenderer render) { impl_->render_frame = std::move(render); }

void ControlSocket::set_before_requests(std::function<void()> hook) { impl_->before_requests = std::move(hook); }

void remove_stale_control_sockets(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const int dfd = ::dirfd(d);
  while (const dirent* entry = ::readdir(d)) {
    const auto pid = pid_of_socket_name(entry->d_name);
    if (!pid || *pid == ::getpid()) continue;
    struct stat st {};
    if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // A process that runs, or one we may not signal, keeps its file.
    if (::kill(*pid, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(dfd, entry->d_name, 0);
  }
  ::closedir(d);
}

}  // namespace vanto_ui
