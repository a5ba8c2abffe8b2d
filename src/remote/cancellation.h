#pragma once
// Asking the running remote operation to stop early, as quitting does: the
// worker thread publishes its flag for the operation's lifetime, and the
// transports and libgit2's progress callbacks look at it between steps.

#include <atomic>

namespace selvane::remote {

// Makes `flag` this thread's cancellation flag for the scope's lifetime.
class CancellationScope {
 public:
  explicit CancellationScope(const std::atomic<bool>* flag);
  ~CancellationScope();
  CancellationScope(const CancellationScope&) = delete;
  CancellationScope& operator=(const CancellationScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// Whether this thread's operation was asked to stop; false outside a scope.
bool cancel_requested();
// This thread's flag, for a child process that must end when it turns true;
// null outside a scope.
const std::atomic<bool>* cancellation_flag();

}  // namespace selvane::remote
