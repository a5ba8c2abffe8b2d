// Undo of discards: the offer after a discard, the undo itself, and the list
// of recent discards the Changes screen shows.
#include "app/selvane_app.h"

namespace selvane::app {
UndoOffer undo_offer_for(const DiscardRecord& discard) {
  return UndoOffer{discard.id, "Discarded " + paths_in_short(discard.paths)};
}

void SelvaneApp::read_discards() {
  if (!repo_root) return;
  // A store that cannot be read shows no list; the discards themselves say
  // what went wrong when they are tried.
  auto read = recent_discards(*repo_root, kRecentDiscards);
  discards = read ? std::move(*read) : std::vector<DiscardRecord>{};
}

void SelvaneApp::after_discard(const Status& result, std::vector<std::string> paths) {
  const std::string newest_before = discards.empty() ? std::string() : discards.front().id;
  apply_result(result, std::move(paths));
  if (!result) return;
  read_discards();
  // A discard that found nothing to remove saved nothing: no offer then.
  if (discards.empty() || discards.front().id == newest_before) return;
  undo_offer = undo_offer_for(discards.front());
}

void SelvaneApp::undo_discard(const std::string& id) {
  if (refuse_if_busy() || !repo_root) return;
  apply_result(restore_discard(*repo_root, id));
  read_discards();
}

}  // namespace selvane::app
