/*
 * Turns SIGTERM and SIGINT into an event-loop exit through a self-pipe. The handler writes the
 * signal number as one byte into a nonblocking pipe. A socket notifier on the read end, run by the
 * Qt event loop, reads that byte and calls QCoreApplication::exit with 128 plus the number. The
 * constructor saves each previous disposition and the destructor restores it.
 */
#include "toolkit/quit_on_signal.h"

#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <iterator>

#include "toolkit/program_name.h"

namespace vanto_ui {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The write end of the pipe: all a signal handler may touch.
volatile sig_atomic_t g_signal_pipe = -1;

// Touches only write and errno; errno is put back, so the interrupted code never sees the write's
// error. While g_signal_pipe is -1 the write fails and nothing is queued.
void on_signal(int signo) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe, &byte, 1);
  errno = saved;
}

}  // namespace

struct QuitOnSignals::Impl {
  int pipe_fds[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier;
  struct sigaction previous[std::size(kSignals)] = {};
};

QuitOnSignals::QuitOnSignals() : impl_(std::make_unique<Impl>()) {
  // With a nonblocking pipe, a full pipe makes the handler's write fail instead of hanging inside
  // the handler. If pipe2 fails, no handler is installed, so the signals keep their default
  // effect.
  if (::pipe2(impl_->pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::cerr << message_prefix()
              << "SIGTERM and SIGINT will end the window without clean-up: pipe: " << std::strerror(errno) << "\n";
    return;
  }
  g_signal_pipe = impl_->pipe_fds[1];
  impl_->notifier = std::make_unique<QSocketNotifier>(impl_->pipe_fds[0], QSocketNotifier::Read);
  QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [fd = impl_->pipe_fds[0]] {
    unsigned char signo = 0;
    // SIGTERM (15) gives exit code 143 and SIGINT (2) gives 130.
    if (::read(fd, &signo, 1) == 1) QCoreApplication::exit(128 + signo);
  });
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND puts back the default after the first delivery, so a second signal ends the
  // process. SA_RESTART resumes system calls the signal interrupted.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], nullptr, &impl_->previous[i]);
    // A signal ignored by whoever started us (SIGINT for a background job of
    // a shell script) stays ignored.
    if (impl_->previous[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &action, nullptr);
  }
}

QuitOnSignals::~QuitOnSignals() {
  // The read end stays -1 only when pipe2 failed, and then no handler was installed and nothing
  // needs undoing.
  if (impl_->pipe_fds[0] < 0) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &impl_->previous[i], nullptr);
  g_signal_pipe = -1;
  impl_->notifier.reset();
  ::close(impl_->pipe_fds[0]);
  ::close(impl_->pipe_fds[1]);
}

}  // namespace vanto_ui
