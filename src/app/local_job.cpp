#include "app/local_job.h"

#include <cctype>

#include "toolkit/format.h"

namespace selvane::app {

LocalJob::LocalJob(std::string doing, Work work)
    : doing_(std::move(doing)), saved_(std::make_shared<std::atomic<uint64_t>>(0)) {
  result_ = std::async(std::launch::async, [work = std::move(work), saved = saved_] {
    return work([&saved](uint64_t bytes) { saved->store(bytes, std::memory_order_relaxed); });
  });
}

bool LocalJob::wait_for(Clock::duration limit) {
  if (limit == Clock::duration::max()) {
    result_.wait();
    return true;
  }
  return result_.wait_for(limit) == std::future_status::ready;
}

std::string LocalJob::progress_text() const {
  std::string text = doing_;
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  const uint64_t saved = saved_->load(std::memory_order_relaxed);
  if (saved == 0) return text + "…";
  return text + " (saved " + vanto_ui::format::bytes(saved) + ")…";
}

}  // namespace selvane::app
