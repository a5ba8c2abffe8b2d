#pragma once
// A local operation that can take long (a discard that first saves a large
// file, a commit waiting for the repository's hooks or signer) on a thread of
// its own, so that the window keeps painting and can say how far it got. Only
// one runs at a time: operations are refused meanwhile, as during a read. Its
// result is taken on the window's thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "repo/op_error.h"

namespace selvane::app {

class LocalJob {
 public:
  using Clock = std::chrono::steady_clock;
  // What the work reports while it runs, and the cancel it may listen to.
  class Control {
   public:
    // Bytes saved so far (a discard).
    void saved(uint64_t bytes) { saved_.store(bytes, std::memory_order_relaxed); }
    // What it is busy with now, in lower case ("running pre-commit hook");
    // empty: back to what the job does.
    void busy_with(std::string what);
    // True once the user asked to stop; work that listens passes it on.
    const std::atomic<bool>* cancel() const { return &cancel_; }

   private:
    friend class LocalJob;
    std::atomic<uint64_t> saved_{0};
    std::atomic<bool> cancel_{false};
    mutable std::mutex mutex_;
    std::string busy_with_;
  };
  using Work = std::function<Status(Control& control)>;

  // `doing` says what it does in lower case: "discarding big.iso".
  // `cancellable`: the work listens to Control::cancel, so the window offers
  // a Cancel.
  LocalJob(std::string doing, Work work, bool cancellable = false);
  LocalJob(LocalJob&&) = default;
  LocalJob& operator=(LocalJob&&) = default;
  // Waits up to `limit`; true once the work has ended.
  bool wait_for(Clock::duration limit);
  // The result, once; call after wait_for said it ended.
  Status take() { return result_.get(); }
  // "Discarding big.iso (saved 512.0 MiB)…", "Running pre-commit hook…",
  // "Cancelling…", for the status line.
  std::string progress_text() const;
  // "Still discarding big.iso; nothing was done", for an operation refused meanwhile.
  std::string busy_text() const { return "Still " + doing_ + "; nothing was done"; }
  bool cancellable() const { return cancellable_; }
  void cancel() { control_->cancel_.store(true); }
  bool cancelling() const { return control_->cancel_.load(); }

 private:
  std::string doing_;
  bool cancellable_ = false;
  std::shared_ptr<Control> control_;
  std::future<Status> result_;
};

}  // namespace selvane::app
