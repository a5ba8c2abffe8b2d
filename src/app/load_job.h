#pragma once
// A snapshot load on a thread of its own, so that the window keeps painting
// and answering while a large repository is read. A load that outlives its
// deadline is abandoned: its thread may be stuck inside libgit2 (a damaged
// object store can make a read spin), so it is left to finish or not, and
// whatever it returns is dropped.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "repo/load/load_progress.h"
#include "repo/snapshot.h"

namespace selvane::app {

class LoadJob {
 public:
  using Clock = std::chrono::steady_clock;
  // The work returns nothing when there is no repository to read; it marks
  // its steps in the progress it is given.
  using Work = std::function<std::optional<RepoSnapshot>(LoadProgress&)>;
  enum class State { Running, Done, TimedOut };

  LoadJob(Work work, Clock::duration deadline);
  ~LoadJob();
  LoadJob(const LoadJob&) = delete;
  LoadJob& operator=(const LoadJob&) = delete;
  // Without blocking.
  State poll() { return wait_for(Clock::duration::zero()); }
  // Blocks up to `limit`, never past the deadline.
  State wait_for(Clock::duration limit);
  // The result, once; call after Done.
  std::optional<RepoSnapshot> take();
  std::chrono::duration<double> running_for() const { return Clock::now() - started_; }
  // The steps the work is in now (see LoadProgress::running_text).
  std::string running_steps() const { return shared_->progress.running_text(); }

 private:
  // Shared with the thread, which may outlive this object.
  struct Shared {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<RepoSnapshot> result;
    LoadProgress progress;
  };
  std::shared_ptr<Shared> shared_;
  Clock::time_point started_, deadline_;
  std::thread thread_;
};

}  // namespace selvane::app
