#pragma once
// The control socket of a running window: one JSON request per line, one JSON
// answer per line, served on the UI thread's event loop.
//   {"op": "resources"}
//   {"op": "invoke", "resource": ID, "action": NAME, "args": {KEY: VALUE}}
//   {"op": "press", "id": ELEMENT}
//   {"op": "status", "lifecycle": HEX}
//   {"op": "locate", "id": ELEMENT}      the element's rectangle and name
//   {"op": "frame", "path": PNG}         a fresh render of the current state,
//                                        to compare with what the window shows

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/app.h"
#include "toolkit/application.h"

namespace vanto_ui {

// Requests longer than this are refused without being kept.
inline constexpr size_t kMaxRequestBytes = 1 << 20;

// Draws the application's current state afresh into a PNG file, as the
// window would draw its next frame.
using FrameRenderer = std::function<std::expected<void, std::string>(const std::string& path)>;

// Answers one request line (also used by tests without a socket).
std::string answer_control_request(Application& app, persist::Document& document,
                                   const app::ActionRegistry& registry, const std::string& line,
                                   const FrameRenderer& render_frame = {});
// Requests that only read: they need no repaint afterwards.
bool is_read_only_request(const std::string& line);

class ControlSocket {
 public:
  // Listens at $XDG_RUNTIME_DIR/selvane-<pid>.sock (mode 0600); connections
  // from another user are refused. The socket file goes with the object.
  ControlSocket(Application& app, persist::Document& document, const app::ActionRegistry& registry);
  ~ControlSocket();
  const std::string& path() const;
  void set_frame_renderer(FrameRenderer render);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// `selvane --ctl SOCKET JSON`: sends one request and prints the answer.
int control_client(const std::string& socket_path, const std::string& request);

}  // namespace vanto_ui
