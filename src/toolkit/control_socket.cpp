/*
 * Serves a Unix-domain control socket on the Qt event loop. The constructor binds and listens, a
 * notifier calls on_accept for each new peer of the same user, and on_readable splits the incoming
 * bytes into newline-ended requests. Each request goes through answer_control_request, which
 * parses the JSON, dispatches on "op" to the application, document and action registry, and
 * returns one JSON line that send_line writes back. After any request that is not read-only, every
 * painted top-level window is asked to repaint. control_client is the other end: it sends one line
 * and prints the first answer line.
 */
#include "toolkit/control_socket.h"

#include <QGuiApplication>
#include <QPaintDeviceWindow>
#include <QSocketNotifier>
#include <QWindow>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

#include "toolkit/action_host.h"

namespace vanto_ui {

using nlohmann::json;

namespace {

// Lower-case hex of each byte, high nibble first: byte 0xA7 writes "a7". id_from_hex reads this
// form back.
std::string id_hex(const vanto_actions::ActionId& id) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : id) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Accepts exactly 32 characters and parses them two at a time into 16 bytes; any pair that sscanf
// cannot read as hex yields nullopt.
std::optional<vanto_actions::ActionId> id_from_hex(const std::string& text) {
  if (text.size() != 32) return std::nullopt;
  vanto_actions::ActionId id{};
  for (size_t i = 0; i < 16; ++i) {
    unsigned v = 0;
    if (std::sscanf(text.substr(i * 2, 2).c_str(), "%2x", &v) != 1) return std::nullopt;
    id[i] = static_cast<uint8_t>(v);
  }
  return id;
}

std::string error_answer(const std::string& text) { return json{{"ok", false}, {"error", text}}.dump(); }

}  // namespace

// Parses without exceptions, because allow_exceptions is false. Unparsable text or a non-object
// counts as read-only, so a request refused for its form triggers no repaint.
bool is_read_only_request(const std::string& line) {
  const json request = json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return true;
  const std::string op = request.value("op", "");
  return op == "resources" || op == "status" || op == "locate" || op == "frame";
}

// json exceptions thrown inside the dispatch, such as value() meeting a field of the wrong type,
// become a "bad request" refusal instead of leaving the function.
std::string answer_control_request(Application& app, persist::Document& document,
                                   const app::ActionRegistry& registry, const std::string& line,
                                   const FrameRenderer& render_frame) {
  const json request = json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return error_answer("request is not a JSON object");
  const std::string op = request.value("op", "");
  try {
    if (op == "resources") return json{{"ok", true}, {"resources", action_host::resources_json(app.resources(document))}}.dump();
    if (op == "invoke") {
      // Only string values of "args" are kept; other values, and an "args" that is not an object,
      // are skipped without a refusal.
      vanto_actions::Arguments args;
      if (request.contains("args") && request["args"].is_object())
        for (const auto& [k, v] : request["args"].items())
          if (v.is_string()) args[k] = v.get<std::string>();
      // invoke writes the new action's lifecycle id here, and the answer reports it as hex for
      // later "status" requests.
      auto id = vanto_actions::ActionId{};
      const auto result = action_host::invoke(app, document, registry, request.value("resource", ""),
                                              request.value("action", ""), args, false, &id);
      if (result.kind != action_host::InvokeResult::Ok) return error_answer(result.text);
      return json{{"ok", true}, {"lifecycle", id_hex(id)}}.dump();
    }
    if (op == "press") {
      // press goes through the accessibility action path; on success the answer carries the
      // application's status text.
      const bool handled = app.perform_action(request.value("id", ""), a11y::Action{a11y::ActionKind::Press, {}});
      if (!handled) return error_answer("no element " + request.value("id", ""));
      return json{{"ok", true}, {"status", app.status_text()}}.dump();
    }
    if (op == "locate") {
      const std::string id = request.value("id", "");
      // The accessibility tree is built afresh for each request, and an element whose rectangle is
      // empty counts as missing.
      const a11y::AccessNode root = app.accessibility();
      const a11y::AccessNode* node = root.find(id);
      if (node == nullptr || node->rect.is_empty()) return error_answer("no element " + id);
      const Rect& r = node->rect;
      // The rectangle is sent as the array [x0, y0, x1, y1].
      return json{{"ok", true}, {"rect", {r.x0, r.y0, r.x1, r.y1}}, {"name", node->name}, {"selected", node->selected}}
          .dump();
    }
    if (op == "frame") {
      // Refused until set_frame_renderer has supplied a renderer. The path must start with '/' so
      // that it cannot be resolved against the process's working directory.
      if (!render_frame) return error_answer("this program has no window to render");
      const std::string path = request.value("path", "");
      if (path.empty() || path[0] != '/') return error_answer("frame needs an absolute path");
      if (auto done = render_frame(path); !done) return error_answer(done.error());
      return json{{"ok", true}}.dump();
    }
    if (op == "status") {
      // Accepts only the 32-digit form that "invoke" returns; the report's kind picks one of the
      // four state names.
      const auto id = id_from_hex(request.value("lifecycle", ""));
      if (!id) return error_answer("lifecycle must be 32 hexadecimal digits");
      const LifecycleReport r = app.lifecycle_status(*id);
      static const char* kinds[] = {"nothing", "running", "succeeded", "failed"};
      return json{{"ok", true}, {"state", kinds[r.kind]}, {"text", r.text}}.dump();
    }
  } catch (const json::exception& e) {
    return error_answer(std::string("bad request: ") + e.what());
  }
  // Reached for a missing, empty or unknown op.
  return error_answer("unknown op \"" + op + "\"");
}

struct ControlSocket::Impl {
  Application& app;
  persist::Document& document;
  const app::ActionRegistry& registry;
  std::string path;
  // Stays -1 unless the constructor's bind and listen succeed; the destructor closes it only when
  // it is set.
  int listen_fd = -1;
  std::unique_ptr<QSocketNotifier> accept_notifier;
  struct Connection {
    std::unique_ptr<QSocketNotifier> notifier;
    std::string buffer;
    bool discarding = false;  // inside an oversized line: drop bytes until its end
  };
  // One entry per accepted peer, keyed by its descriptor; erasing an entry destroys that peer's
  // notifier.
  std::map<int, Connection> connections;
  // Empty unless set_frame_renderer was called; it is passed along with every request.
  FrameRenderer render_frame;

  Impl(Application& a, persist::Document& d, const app::ActionRegistry& r) : app(a), document(d), registry(r) {}

  // The entry and its notifier go before the descriptor is closed, so nothing is left watching a
  // closed or reused descriptor number.
  void close_connection(int fd) {
    connections.erase(fd);
    ::close(fd);
  }

  void on_accept() {
    // Non-blocking and close-on-exec, like the listening socket; a failed accept is simply
    // ignored.
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel reports the peer's credentials; a failed query is refused just like a foreign
    // uid.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      ::close(fd);  // only the user who runs the window may drive it
      return;
    }
    // operator[] creates the entry. The lambda captures only the descriptor, and on_readable looks
    // it up again on each read.
    auto& conn = connections[fd];
    conn.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(conn.notifier.get(), &QSocketNotifier::activated, [this, fd] { on_readable(fd); });
  }

  // Loops until the whole line is written, because a non-blocking send may write only part of it.
  // EAGAIN and EINTR sleep 1 ms and retry on the UI thread, while any other failure drops the
  // rest. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
  void send_line(int fd, const std::string& text) {
    std::string out = text + "\n";
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        ::usleep(1000);
      } else {
        return;
      }
    }
  }

  // Reads at most 64 KiB per notification. End of stream or a hard error closes the connection;
  // EAGAIN or EINTR returns and waits for the next notification.
  void on_readable(int fd) {
    char buf[65536];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return close_connection(fd);
    if (n < 0) return;
    auto it = connections.find(fd);
    // Guards against a notification for a descriptor whose entry is already gone.
    if (it == connections.end()) return;
    Connection& conn = it->second;
    // Each newline ends one request, which is answered and cleared. Bytes after the last newline
    // stay buffered, so one request may span many reads and one read may hold many requests.
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (c == '\n') {
        if (conn.discarding) {
          conn.discarding = false;
          send_line(fd, error_answer("request longer than 1 MiB"));
        } else {
          // The repaint check below runs on the same buffer after answering, so a mutating op
          // repaints even when it was refused.
          send_line(fd, answer_control_request(app, document, registry, conn.buffer, render_frame));
          // The request may have changed what the window shows. A paint comes
          // from QPaintDeviceWindow::update(); QWindow::requestUpdate() alone
          // repaints nothing.
          if (!is_read_only_request(conn.buffer))
            for (QWindow* w : QGuiApplication::topLevelWindows())
              if (auto* painted = dynamic_cast<QPaintDeviceWindow*>(w)) painted->update();
        }
        conn.buffer.clear();
        continue;
      }
      if (conn.discarding) continue;
      // At the limit the buffer is emptied and freed, and every byte up to the next newline is
      // dropped; that newline then gets a single refusal. A 2 MiB line keeps nothing past its
      // first 1 MiB.
      if (conn.buffer.size() >= kMaxRequestBytes) {
        conn.buffer.clear();
        conn.buffer.shrink_to_fit();
        conn.discarding = true;
        continue;
      }
      conn.buffer.push_back(c);
    }
  }
};

// Listens nowhere, and leaves path() empty, when XDG_RUNTIME_DIR is unset or relative, when the
// path does not fit sun_path, or when bind or listen fails.
ControlSocket::ControlSocket(Application& app, persist::Document& document, const app::ActionRegistry& registry)
    : impl_(std::make_unique<Impl>(app, document, registry)) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return;  // nowhere private to put it
  // The process id keeps the sockets of two running windows apart.
  impl_->path = std::string(runtime) + "/selvane-" + std::to_string(::getpid()) + ".sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must hold the path and its terminating zero, hence the >= test.
  if (impl_->path.size() >= sizeof addr.sun_path) {
    impl_->path.clear();
    return;
  }
  std::memcpy(addr.sun_path, impl_->path.c_str(), impl_->path.size() + 1);
  // A leftover file at the path is unlinked first, because bind fails on an existing path.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ::unlink(impl_->path.c_str());
  const mode_t old = ::umask(0177);  // the socket file is the user's alone from the start
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old);
  // A backlog of 8 pending connections.
  if (!bound || ::listen(fd, 8) != 0) {
    std::cerr << "selvane: control socket " << impl_->path << ": " << std::strerror(errno) << "\n";
    ::close(fd);
    impl_->path.clear();
    return;
  }
  impl_->listen_fd = fd;
  impl_->accept_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  // Captures the Impl, which owns this notifier, rather than the ControlSocket itself.
  QObject::connect(impl_->accept_notifier.get(), &QSocketNotifier::activated, [impl = impl_.get()] { impl->on_accept(); });
}

// Removes the socket file only when path is set, that is, only when binding succeeded.
ControlSocket::~ControlSocket() {
  for (auto& [fd, conn] : impl_->connections) ::close(fd);
  impl_->connections.clear();
  impl_->accept_notifier.reset();
  if (impl_->listen_fd >= 0) ::close(impl_->listen_fd);
  if (!impl_->path.empty()) ::unlink(impl_->path.c_str());
}

const std::string& ControlSocket::path() const { return impl_->path; }

// Applies to requests answered after the call.
void ControlSocket::set_frame_renderer(FrameRenderer render) { impl_->render_frame = std::move(render); }

// Uses a blocking socket. Newlines in the request become spaces so that it stays one line, and the
// answer is read one byte at a time up to the first newline. Returns 1 when nothing came back,
// else 0, whatever the answer's own "ok" says.
int control_client(const std::string& socket_path, const std::string& request) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof addr.sun_path) {
    std::cerr << "selvane: socket path too long\n";
    return 1;
  }
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::cerr << "selvane: cannot connect to " << socket_path << ": " << std::strerror(errno) << "\n";
    ::close(fd);
    return 1;
  }
  std::string line = request;
  std::replace(line.begin(), line.end(), '\n', ' ');
  line += "\n";
  ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  std::string answer;
  char c;
  while (::recv(fd, &c, 1, 0) == 1 && c != '\n') answer.push_back(c);
  ::close(fd);
  std::cout << answer << "\n";
  return answer.empty() ? 1 : 0;
}

}  // namespace vanto_ui
