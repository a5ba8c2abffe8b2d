#pragma once
// SIGTERM and SIGINT end the event loop rather than the process, so that the
// window's objects are destroyed as after a close (the control socket's file
// goes with its object). The loop only hears the signal between two events,
// though, and a frame that never ends would keep the process alive for good:
// a watchdog thread ends the process itself when the loop does not return
// soon enough.

#include <memory>
#include <string>

namespace vanto_ui {

// How long the event loop has to return after a signal before the watchdog
// ends the process: a frame takes milliseconds; this is a frame gone wrong.
inline constexpr int kQuitGraceMs = 3000;

class QuitOnSignals {
 public:
  // Needs the application object; while it lives, the first SIGTERM or
  // SIGINT makes the event loop return 128 + the signal's number. When it
  // has not returned kQuitGraceMs later, or at a second such signal, the
  // process ends with that same status after removing the files given to
  // remove_at_forced_end. A signal that was ignored at start stays ignored.
  QuitOnSignals();
  ~QuitOnSignals();
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

  // A file that the objects of the window remove as they go (the control
  // socket's), removed by the watchdog instead when they cannot.
  void remove_at_forced_end(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vanto_ui
