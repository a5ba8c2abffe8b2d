#pragma once
// The reads of the repository behind the window: one snapshot load at a time
// on a thread of its own (load_job.h), the reader kept for the open
// repository so that its caches serve the next read, what a reload after an
// operation may keep of the snapshot shown, and the deadline past which a
// read is given up. It only reads: what an ended read means for the window
// (the root, the selection, the notice) SelvaneApp decides as it settles it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/load_job.h"
#include "repo/snapshot.h"

namespace selvane {
class SnapshotReader;
}

namespace selvane::app {

class SnapshotLoads {
 public:
  using Clock = LoadJob::Clock;
  // The first read of the window, the open repository read again, or
  // another repository the user asked to open.
  enum class Purpose : uint8_t { Start, Reload, Open };
  enum class How : uint8_t { Read, GivenUp };

  // A read that has ended, as settle hands it over (once).
  struct Ended {
    How how = How::Read;
    // Start for the first whole read after a first read was given up (see
    // finish_start_later): it opens the repository as that one would have.
    Purpose purpose = Purpose::Reload;
    std::string path;  // what it was asked to read
    // Read: nothing when there is no repository at `path` (any more).
    std::optional<RepoSnapshot> fresh;
    // Given up: how long it had run, and the steps it was stuck in.
    long seconds = 0;
    std::string stuck_at;
  };

  SnapshotLoads();
  ~SnapshotLoads();
  SnapshotLoads(const SnapshotLoads&) = delete;
  SnapshotLoads& operator=(const SnapshotLoads&) = delete;

  // A whole read of the repository at or above `path` (Start or Open)
  // through a reader of its own, kept from then on if it finds one.
  void open(Purpose purpose, const std::string& path);
  // The open repository at `root` read again after an operation. With
  // `paths` (what the operation touched) only those rows are read and the
  // rest of `shown` kept, unless files may have changed outside or a read
  // is still running; without, the history is kept when no reference moved.
  void reload(const std::string& root, const RepoSnapshot& shown, std::vector<std::string> paths);
  // Everything read afresh (F5, or references that moved outside).
  void refresh(const std::string& root);
  // A newer read replaces one still running (its result would be older), so
  // at most one ends here: waits up to `limit` for it, never past its deadline.
  std::optional<Ended> settle(Clock::duration limit);
  bool running() const { return job_.has_value(); }

  // The window was away: files may have changed outside, so the next reload
  // reads every path.
  void note_outside_changes() { outside_may_have_changed_ = true; }
  // A first read was given up but the window has the repository's root: the
  // next whole read to end is handed over as Start.
  void finish_start_later() { start_pending_ = true; }

  // Tests wrap the reads (to hold one back, or never let it end).
  std::function<LoadJob::Work(LoadJob::Work)> wrap_read = [](LoadJob::Work work) { return work; };
  // How long any read may take before it is given up.
  Clock::duration deadline = std::chrono::seconds(30);

 private:
  void start(Purpose purpose, const std::string& path, LoadJob::Work work, std::shared_ptr<SnapshotReader> through);
  // The kept reader of the repository at `root`, made when there is none.
  const std::shared_ptr<SnapshotReader>& reader_of(const std::string& root);

  std::optional<LoadJob> job_;
  Purpose purpose_ = Purpose::Reload;
  std::string path_;
  // Reads the open repository through one kept handle; replaced when another
  // repository opens, dropped when a read through it is given up.
  std::shared_ptr<SnapshotReader> reader_;
  // The reader the running read goes through.
  std::shared_ptr<SnapshotReader> job_reader_;
  bool outside_may_have_changed_ = false;
  bool start_pending_ = false;
};

}  // namespace selvane::app
