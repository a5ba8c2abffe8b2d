#pragma once
// The discard records as the window lists and restores them (see
// discard_store.h for how a record is kept). No libgit2 here: the views and
// the sample include this.

#include <cstdint>
#include <string>
#include <vector>

#include "repo/op_error.h"

namespace selvane {

inline constexpr const char* kDiscardRef = "refs/selvane/discarded";
inline constexpr const char* kRestoredNotesRef = "refs/notes/selvane-restored";

// One discard as the list shows it.
struct DiscardRecord {
  std::string id;  // the commit's full id
  std::string title;
  std::vector<std::string> paths;  // before/ and after/ together, sorted
  int64_t time = 0;                // seconds since the epoch
  bool restored = false;
  bool complete = false;  // after/ was recorded
  // Why the record cannot be trusted (a name or mode no discard writes, past
  // the bounds); empty when it is sound. A damaged record lists no paths and
  // cannot be restored.
  std::string damage;
  bool operator==(const DiscardRecord&) const = default;
};

// "a.txt", or "a.txt and 2 more": what one discard removed, said in a line.
std::string paths_in_short(const std::vector<std::string>& paths);

// The newest `limit` discards, newest first; none when nothing was discarded.
Result<std::vector<DiscardRecord>> recent_discards(const std::string& root, size_t limit);

// Puts back what discard `id` removed (the newest discard not yet undone
// when `id` is empty). Refused, changing nothing, when it was undone already
// or when any of its files is no longer what the discard left behind.
Status restore_discard(const std::string& root, const std::string& id = {});

}  // namespace selvane
