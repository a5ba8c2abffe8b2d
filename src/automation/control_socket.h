#pragma once
// The control socket of a running window: the requests of control_request.h,
// served on the UI thread's event loop without ever waiting for a client.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "automation/automatable.h"
#include "automation/control_request.h"
#include "toolkit/app.h"

namespace vanto_ui {

// Answers waiting for a client that does not read them: past this the client
// is dropped, so that it cannot make the window hold unbounded memory.
inline constexpr size_t kMaxPendingAnswerBytes = 4 << 20;

class ControlSocket {
 public:
  // Listens at $XDG_RUNTIME_DIR/selvane-<pid>.sock (mode 0600); connections
  // from another user are refused. Socket files there that a dead process
  // left are removed first. Without a usable runtime directory there is no
  // socket, and standard error says why. `on_change` runs after requests
  // were answered: they may have changed what the window shows. The socket
  // file goes with the object.
  ControlSocket(AutomationTarget target, persist::Document& document, const app::ActionRegistry& registry,
                std::function<void()> on_change);
  ~ControlSocket();
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;
  // Empty when there is no socket.
  const std::string& path() const;
  // Lets "frame" requests draw the window's current state.
  void set_frame_renderer(FrameRenderer render);
  // Runs before each round of answers: the window takes in the input that
  // reached it first, so that a request sees every click sent before it.
  void set_before_requests(std::function<void()> hook);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Removes the files named selvane-<pid>.sock in `dir` that are sockets owned
// by this user and whose process no longer runs; anything else stays.
void remove_stale_control_sockets(const std::string& dir);

}  // namespace vanto_ui
