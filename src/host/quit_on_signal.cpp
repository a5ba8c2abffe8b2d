#include "host/quit_on_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "toolkit/program_name.h"

namespace vanto_ui {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The write ends of the pipes to the event loop and to the watchdog: all a
// signal handler may touch.
volatile sig_atomic_t g_loop_pipe = -1;
volatile sig_atomic_t g_watchdog_pipe = -1;

// The byte that tells the watchdog to stop: no signal has number 0.
constexpr unsigned char kStopWatching = 0;

void on_signal(int signo) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] ssize_t n = ::write(g_loop_pipe, &byte, 1);
  n = ::write(g_watchdog_pipe, &byte, 1);
  errno = saved;
}

// Waits up to `ms` (forever when negative) for a byte on `fd`; nothing when
// the time ran out.
std::optional<unsigned char> next_byte(int fd, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    int wait = -1;
    if (ms >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      wait = static_cast<int>(left.count());
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready <= 0) continue;
    unsigned char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n == 0) return kStopWatching;  // the write end is gone
  }
}

}  // namespace

struct QuitOnSignals::Impl {
  int loop_fds[2] = {-1, -1};
  int watchdog_fds[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier;
  std::thread watchdog;
  std::mutex lock;
  std::vector<std::string> to_remove;  // under `lock`
  struct sigaction previous[std::size(kSignals)] = {};

  // Runs on its own thread until told to stop. After a signal the event loop
  // has kQuitGraceMs to return (the owner's destructor then stops this);
  // otherwise, or at a second signal, the process ends here.
  void watch() {
    // Signals go to the other threads, so that polling here is never cut short.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    const std::optional<unsigned char> first = next_byte(watchdog_fds[0], -1);
    if (!first || *first == kStopWatching) return;
    const std::optional<unsigned char> next = next_byte(watchdog_fds[0], kQuitGraceMs);
    if (next && *next == kStopWatching) return;
    {
      std::lock_guard guard(lock);
      for (const std::string& path : to_remove) ::unlink(path.c_str());
    }
    // The status the event loop would have returned; no destructor runs, as
    // the main thread is still inside whatever kept it.
    ::_exit(128 + *first);
  }
};

QuitOnSignals::QuitOnSignals() : impl_(std::make_unique<Impl>()) {
  if (::pipe2(impl_->loop_fds, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(impl_->watchdog_fds, O_CLOEXEC) != 0) {
    std::cerr << message_prefix()
              << "SIGTERM and SIGINT will end the window without clean-up: pipe: " << std::strerror(errno) << "\n";
    return;
  }
  // A full pipe must not block the handler: only the first bytes matter.
  ::fcntl(impl_->watchdog_fds[1], F_SETFL, O_NONBLOCK);
  g_loop_pipe = impl_->loop_fds[1];
  g_watchdog_pipe = impl_->watchdog_fds[1];
  impl_->notifier = std::make_unique<QSocketNotifier>(impl_->loop_fds[0], QSocketNotifier::Read);
  QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [fd = impl_->loop_fds[0]] {
    unsigned char signo = 0;
    if (::read(fd, &signo, 1) == 1) QCoreApplication::exit(128 + signo);
  });
  impl_->watchdog = std::thread([impl = impl_.get()] { impl->watch(); });
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], nullptr, &impl_->previous[i]);
    // A signal ignored by whoever started us (SIGINT for a background job of
    // a shell script) stays ignored.
    if (impl_->previous[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &action, nullptr);
  }
}

QuitOnSignals::~QuitOnSignals() {
  if (!impl_->watchdog.joinable()) {
    for (int fd : {impl_->loop_fds[0], impl_->loop_fds[1], impl_->watchdog_fds[0], impl_->watchdog_fds[1]})
      if (fd >= 0) ::close(fd);
    return;
  }
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &impl_->previous[i], nullptr);
  g_loop_pipe = -1;
  g_watchdog_pipe = -1;
  // Blocking, unlike the handler's write: the stop must reach the watchdog.
  ::fcntl(impl_->watchdog_fds[1], F_SETFL, 0);
  [[maybe_unused]] const ssize_t n = ::write(impl_->watchdog_fds[1], &kStopWatching, 1);
  impl_->watchdog.join();
  impl_->notifier.reset();
  for (int fd : {impl_->loop_fds[0], impl_->loop_fds[1], impl_->watchdog_fds[0], impl_->watchdog_fds[1]}) ::close(fd);
}

void QuitOnSignals::remove_at_forced_end(const std::string& path) {
  if (path.empty()) return;
  std::lock_guard guard(impl_->lock);
  impl_->to_remove.push_back(path);
}

}  // namespace vanto_ui
