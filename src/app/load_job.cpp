#include "app/load_job.h"

#include <thread>

namespace selvane::app {

LoadJob::LoadJob(Work work, Clock::duration deadline)
    : shared_(std::make_shared<Shared>()), started_(Clock::now()), deadline_(started_ + deadline) {
  thread_ = std::thread([shared = shared_, work = std::move(work)] {
    std::optional<RepoSnapshot> result = work(shared->progress);
    const std::lock_guard lock(shared->mutex);
    shared->result = std::move(result);
    shared->done = true;
    shared->finished.notify_all();
  });
}

// A thread that has delivered is waited for (it only has its work's handles
// and the libraries' per-thread state left to release), so that nothing of
// it outlives the job or the process's exit; one still reading is left to
// end on its own.
LoadJob::~LoadJob() {
  bool done = false;
  {
    const std::lock_guard lock(shared_->mutex);
    done = shared_->done;
  }
  if (done)
    thread_.join();
  else
    thread_.detach();
}

LoadJob::State LoadJob::wait_for(Clock::duration limit) {
  std::unique_lock lock(shared_->mutex);
  const auto now = Clock::now();
  const auto until = limit >= deadline_ - now ? deadline_ : now + limit;  // no overflow for "forever"
  shared_->finished.wait_until(lock, until, [this] { return shared_->done; });
  if (shared_->done) return State::Done;
  return Clock::now() >= deadline_ ? State::TimedOut : State::Running;
}

std::optional<RepoSnapshot> LoadJob::take() {
  const std::lock_guard lock(shared_->mutex);
  return std::move(shared_->result);
}

}  // namespace selvane::app
