#pragma once
// Whether a repository changed on disk since a snapshot of it was read, by
// what is cheap to look at: the references (HEAD among them) and the index
// file's size and modification time. No watching: the window asks when it
// gets the focus back.

#include <git2.h>

#include <cstdint>
#include <string>

#include "repo/snapshot.h"

namespace selvane {

FileStamp index_stamp(git_repository* repo);
// True when the references or the index differ from what `snapshot` was read
// from, or when the repository cannot be opened any more.
bool moved_on_disk(const std::string& root, const RepoSnapshot& snapshot);

}  // namespace selvane
