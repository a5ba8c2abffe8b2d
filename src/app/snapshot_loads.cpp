#include "app/snapshot_loads.h"

#include "repo/load/snapshot_reader.h"
#include "toolkit/format.h"

namespace selvane::app {

namespace {
// Everything read afresh through `reader`.
LoadJob::Work full_read(std::shared_ptr<SnapshotReader> reader) {
  return [reader = std::move(reader)](LoadProgress& progress) {
    return reader->load(vanto_ui::format::relative, &progress);
  };
}
}  // namespace

SnapshotLoads::SnapshotLoads() = default;
SnapshotLoads::~SnapshotLoads() = default;

const std::shared_ptr<SnapshotReader>& SnapshotLoads::reader_of(const std::string& root) {
  if (!reader_) reader_ = std::make_shared<SnapshotReader>(root);
  return reader_;
}

void SnapshotLoads::open(Purpose purpose, const std::string& path) {
  auto through = std::make_shared<SnapshotReader>(path);
  start(purpose, path, full_read(through), through);
}

void SnapshotLoads::reload(const std::string& root, const RepoSnapshot& shown, std::vector<std::string> paths) {
  const auto& reader = reader_of(root);
  // The rows kept from the shown snapshot must still be what is on disk: not
  // when the window was away, nor over a read that is still running.
  if (outside_may_have_changed_ || job_) paths.clear();
  outside_may_have_changed_ = false;
  if (!paths.empty()) {
    start(
        Purpose::Reload, root,
        [reader, shown, paths = std::move(paths)](LoadProgress& progress) {
          return reader->reload_paths(shown, paths, vanto_ui::format::relative, &progress);
        },
        reader);
    return;
  }
  // Only the parts a reload may keep go to the thread, not the diffs.
  RepoSnapshot kept;
  kept.refs_digest = shown.refs_digest;
  kept.commits = shown.commits;
  kept.branches = shown.branches;
  kept.tags = shown.tags;
  kept.stashes = shown.stashes;
  kept.graph_lanes = shown.graph_lanes;
  start(
      Purpose::Reload, root,
      [reader, kept = std::move(kept)](LoadProgress& progress) {
        return reader->reload(kept, vanto_ui::format::relative, &progress);
      },
      reader);
}

void SnapshotLoads::refresh(const std::string& root) {
  const auto& reader = reader_of(root);
  outside_may_have_changed_ = false;
  start(Purpose::Reload, root, full_read(reader), reader);
}

void SnapshotLoads::start(Purpose purpose, const std::string& path, LoadJob::Work work,
                          std::shared_ptr<SnapshotReader> through) {
  job_.emplace(wrap_read(std::move(work)), deadline);
  job_reader_ = std::move(through);
  purpose_ = purpose;
  path_ = path;
}

std::optional<SnapshotLoads::Ended> SnapshotLoads::settle(Clock::duration limit) {
  if (!job_) return std::nullopt;
  switch (job_->wait_for(limit)) {
    case LoadJob::State::Running: return std::nullopt;
    case LoadJob::State::Done: {
      Ended ended{How::Read, purpose_, path_, job_->take(), 0, {}};
      job_.reset();
      if (ended.purpose == Purpose::Reload && start_pending_ && ended.fresh) ended.purpose = Purpose::Start;
      if (ended.purpose != Purpose::Reload && ended.fresh) {
        // The repository is open now: its reader is the one kept, and what
        // was read is all on disk as it is.
        reader_ = std::move(job_reader_);
        start_pending_ = false;
        outside_may_have_changed_ = false;
      }
      return ended;
    }
    case LoadJob::State::TimedOut: {
      Ended ended{How::GivenUp,         purpose_, path_, std::nullopt, static_cast<long>(job_->running_for().count()),
                  job_->running_steps()};
      job_.reset();
      // Its thread may be stuck inside libgit2 with the reader's handle and
      // lock: the next read has a reader of its own, so that it neither
      // waits on that lock nor shares the handle.
      if (reader_ == job_reader_) reader_.reset();
      job_reader_.reset();
      return ended;
    }
  }
  return std::nullopt;
}

}  // namespace selvane::app
