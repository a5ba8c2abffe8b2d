#pragma once
// The control socket of a running window: one JSON request per line, one JSON
// answer per line, served on the UI thread's event loop.
//   {"op": "resources"}
//   {"op": "invoke", "resource": ID, "action": NAME, "args": {KEY: VALUE}}
//   {"op": "press", "id": ELEMENT}
//   {"op": "status", "lifecycle": HEX}

#include <memory>
#include <string>

#include "toolkit/app.h"
#include "toolkit/application.h"

namespace vanto_ui {

// Requests longer than this are refused without being kept.
inline constexpr size_t kMaxRequestBytes = 1 << 20;

// Answers one request line (also used by tests without a socket).
std::string answer_control_request(Application& app, persist::Document& document,
                                   const app::ActionRegistry& registry, const std::string& line);

class ControlSocket {
 public:
  // Listens at $XDG_RUNTIME_DIR/selvane-<pid>.sock (mode 0600); connections
  // from another user are refused. The socket file goes with the object.
  ControlSocket(Application& app, persist::Document& document, const app::ActionRegistry& registry);
  ~ControlSocket();
  const std::string& path() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// `selvane --ctl SOCKET JSON`: sends one request and prints the answer.
int control_client(const std::string& socket_path, const std::string& request);

}  // namespace vanto_ui
