#pragma once
// Keeping a working-tree change visible to git after libgit2 writes the index.
//
// git compares an index entry's modification time with the file's to the
// second; an entry stamped in the same second as the index file it sits in
// is "racy", and git compares the content instead. When git writes the index
// it empties the size of each racy entry whose file changed, so that the
// change stays visible after the second has passed. libgit2 compares to the
// nanosecond and, judging the entry not racy, writes it unchanged: a file
// edited in the same second as an index write, to the same size, then looks
// unchanged to git once libgit2 has rewritten the index a second later.

#include <git2.h>

#include "repo/op_error.h"

namespace selvane {

// Run after an operation that wrote the index: empties the recorded size of
// every entry whose file differs from it within the same second, where git
// could not see the difference, and writes the index again if any changed.
Status keep_racy_changes_visible(git_repository* repo);

}  // namespace selvane

namespace selvane {

// `done` if it failed; otherwise the result of keeping racy changes visible.
inline Status after_index_write(git_repository* repo, Status done) {
  if (!done) return done;
  return keep_racy_changes_visible(repo);
}

}  // namespace selvane
