/*
 * Lists the paths of an index's conflict entries as one comma-separated string, for the text of a
 * refusal.
 */
#include "repo/ops/conflicted_paths.h"

#include <memory>

#include "repo/text.h"

namespace selvane {

std::string conflicted_paths(git_index* index) {
  std::string paths;
  git_index_conflict_iterator* raw = nullptr;
  if (git_index_conflict_iterator_new(&raw, index) != 0) return paths;
  std::unique_ptr<git_index_conflict_iterator, decltype(&git_index_conflict_iterator_free)> it(
      raw, git_index_conflict_iterator_free);
  const git_index_entry *ancestor, *ours, *theirs;
  while (git_index_conflict_next(&ancestor, &ours, &theirs, it.get()) == 0) {
    // Any stage may be absent for a conflicted path; the first present one gives the path, and all
    // of them share it.
    const git_index_entry* any = ours ? ours : theirs ? theirs : ancestor;
    if (any == nullptr) continue;
    if (!paths.empty()) paths += ", ";
    paths += lossy_utf8(any->path);
  }
  return paths;
}

}  // namespace selvane
