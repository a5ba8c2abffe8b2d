// Undo of discards: the offer after a discard, the undo itself, and the list
// of recent discards the Changes screen shows.
#include <utility>

#include "app/selvane_app.h"
#include "repo/ops/discard_record.h"

namespace selvane::app {
UndoOffer undo_offer_for(const DiscardRecord& discard) {
  return UndoOffer{discard.id, "Discarded " + paths_in_short(discard.paths)};
}

void SelvaneApp::read_discards() {
  if (!repo_root) return;
  // One read at a time: a future's end cannot be abandoned, only waited for.
  if (discards_read) {
    discards_read_again = true;
    return;
  }
  discards_read =
      std::async(std::launch::async, [root = *repo_root] { return recent_discards(root, kRecentDiscards); });
  settle_discards(load_wait);
}

void SelvaneApp::settle_discards(LoadJob::Clock::duration limit) {
  if (!discards_read) return;
  if (limit == LoadJob::Clock::duration::max())
    discards_read->wait();
  else if (discards_read->wait_for(limit) != std::future_status::ready)
    return;
  auto read = discards_read->get();
  discards_read.reset();
  // A store that cannot be read shows no list; the discards themselves say
  // what went wrong when they are tried.
  discards = read ? std::move(*read) : std::vector<DiscardRecord>{};
  if (offer_undo_past) {
    // A discard that found nothing to remove saved nothing: no offer then.
    if (!discards.empty() && discards.front().id != *offer_undo_past && discards.front().damage.empty())
      undo_offer = undo_offer_for(discards.front());
    offer_undo_past.reset();
  }
  if (std::exchange(discards_read_again, false)) read_discards();
}

void SelvaneApp::after_discard(const Status& result, std::vector<std::string> paths) {
  const std::string newest_before = discards.empty() ? std::string() : discards.front().id;
  apply_result(result, std::move(paths));
  if (!result) return;
  offer_undo_past = newest_before;
  read_discards();
}

void SelvaneApp::start_local_job(std::string doing, LocalJob::Work work, std::function<void(const Status&)> then,
                                 bool cancellable) {
  local_job.emplace(std::move(doing), wrap_local_job(std::move(work)), cancellable);
  after_local_job = std::move(then);
  settle_local_job(load_wait);
}

void SelvaneApp::settle_local_job(LoadJob::Clock::duration limit) {
  if (!local_job || !local_job->wait_for(limit)) return;
  const Status done = local_job->take();
  local_job.reset();
  auto then = std::move(after_local_job);
  after_local_job = nullptr;
  if (then) then(done);
}

void SelvaneApp::undo_discard(const std::string& id) {
  if (refuse_if_busy() || !repo_root) return;
  // Reading the record and writing its files back can take as long as the
  // discard did: beside the window too.
  start_local_job(
      "undoing the discard",
      [root = *repo_root, id](LocalJob::Control&) { return restore_discard(root, id); },
      [this](const Status& done) {
        apply_result(done);
        read_discards();
      });
}

}  // namespace selvane::app
