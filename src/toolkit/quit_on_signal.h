#pragma once
// SIGTERM and SIGINT end the event loop rather than the process, so that the
// window's objects are destroyed as after a close (the control socket's file
// goes with its object).

#include <memory>

namespace vanto_ui {

class QuitOnSignals {
 public:
  // Needs the application object; while it lives, the first SIGTERM or
  // SIGINT makes the event loop return 128 + the signal's number. A second
  // one ends the process as usual, should the loop be stuck. A signal that
  // was ignored at start stays ignored.
  QuitOnSignals();
  ~QuitOnSignals();
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vanto_ui
