/*
 * Runs a job's work on its own thread through std::async and builds the status-line text from what
 * that work reports through the shared Control. The constructor starts the work at once. wait_for
 * and take read its future. progress_text checks for a cancel first, then the busy text, then the
 * saved byte count.
 */
#include "app/local_job.h"

#include <cctype>

#include "toolkit/format.h"

namespace selvane::app {
namespace {

std::string sentence(std::string text) {
  // Only the first byte is upper-cased. It goes through unsigned char so that a byte above 127
  // never reaches toupper as a negative value. An empty text is returned as it is.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

void LocalJob::Control::busy_with(std::string what) {
  std::lock_guard lock(mutex_);
  busy_with_ = std::move(what);
}

LocalJob::LocalJob(std::string doing, Work work, bool cancellable)
    : doing_(std::move(doing)), cancellable_(cancellable), control_(std::make_shared<Control>()) {
  // The lambda holds its own shared_ptr to Control, so the Control the work writes to stays alive
  // while the work runs, whatever becomes of control_.
  result_ = std::async(std::launch::async, [work = std::move(work), control = control_] { return work(*control); });
}

bool LocalJob::wait_for(Clock::duration limit) {
  // A limit of max() waits with no timeout at all, rather than handing that duration to wait_for.
  if (limit == Clock::duration::max()) {
    result_.wait();
    return true;
  }
  return result_.wait_for(limit) == std::future_status::ready;
}

std::string LocalJob::progress_text() const {
  if (cancelling()) return "Cancelling " + doing_ + "…";
  {
    std::lock_guard lock(control_->mutex_);
    if (!control_->busy_with_.empty()) return sentence(control_->busy_with_) + "…";
  }
  const uint64_t saved = control_->saved_.load(std::memory_order_relaxed);
  if (saved == 0) return sentence(doing_) + "…";
  return sentence(doing_) + " (saved " + vanto_ui::format::bytes(saved) + ")…";
}

}  // namespace selvane::app
