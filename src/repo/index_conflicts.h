#pragma once
#include <git2.h>

#include <string>

namespace selvane {

// Paths of the index's conflict entries, in index order, joined by ", ".
std::string conflicted_paths(git_index* index);

}  // namespace selvane
