#pragma once
// A local operation that can take long (a discard that first saves a large
// file) on a thread of its own, so that the window keeps painting and can say
// how far it got. Only one runs at a time: operations are refused meanwhile,
// as during a read. Its result is taken on the window's thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "repo/op_error.h"

namespace selvane::app {

class LocalJob {
 public:
  using Clock = std::chrono::steady_clock;
  // The work gets a counter of the bytes it has saved so far to bump.
  using Work = std::function<Status(const std::function<void(uint64_t)>& progress)>;

  // `doing` says what it does in lower case: "discarding big.iso".
  LocalJob(std::string doing, Work work);
  LocalJob(LocalJob&&) = default;
  LocalJob& operator=(LocalJob&&) = default;
  // Waits up to `limit`; true once the work has ended.
  bool wait_for(Clock::duration limit);
  // The result, once; call after wait_for said it ended.
  Status take() { return result_.get(); }
  // "Discarding big.iso (saved 512.0 MiB)…", for the status line.
  std::string progress_text() const;
  // "Still discarding big.iso; nothing was done", for an operation refused meanwhile.
  std::string busy_text() const { return "Still " + doing_ + "; nothing was done"; }

 private:
  std::string doing_;
  std::shared_ptr<std::atomic<uint64_t>> saved_;
  std::future<Status> result_;
};

}  // namespace selvane::app
