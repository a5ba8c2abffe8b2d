#pragma once
// Internal to repo/load: code outside it uses snapshot_reader.h.
// The untracked files of a working tree, found as `git status
// --untracked-files=all` finds them: one pass over the folders reading each
// entry's type from the folder listing, the index for what is tracked and the
// ignore files for what is ignored. libgit2's status list would stat every
// untracked file, twice, and read every ignore file again for each.

#include <git2.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace selvane {

// The paths from the top of the tree, in byte order; a nested repository is
// one entry ending in "/". Nothing when this walk cannot stand for libgit2's:
// names compared without regard to case, no working tree, an unreadable index.
// A folder that cannot be opened (its path too long for the system, say) is
// passed by as git passes it; `warning`, when given, then gets git's warning
// for the first ("could not open directory 'a/': File name too long"), with
// a count of the others.
std::optional<std::vector<std::string>> list_untracked(git_repository* repo, std::string* warning = nullptr);

// Those of `paths` that list_untracked would list, found without the walk:
// for reading a few named paths again after an operation on them.
std::optional<std::vector<std::string>> untracked_among(git_repository* repo, std::span<const std::string> paths);

}  // namespace selvane
