#pragma once
// Internal to repo/load: code outside it uses snapshot_reader.h.
// Whether a folder of the working tree is a repository of its own, which
// `git status` lists as one entry ("sub/") instead of listing its files.
// git decides by the folder's `.git` alone: a git directory (a HEAD that
// names a branch or holds an id, an objects and a refs folder, found through
// its commondir file when it has one), a file naming one ("gitdir: path"),
// or a file git cannot open or read. An empty `.git` folder, or a `.git`
// file of anything else, makes no repository: the folder's files are listed.

#include <string>

namespace selvane {

// `folder` is relative to the folder open as `dir_fd` and ends in '/'
// ("" for that folder itself).
bool holds_repository(int dir_fd, const std::string& folder);

}  // namespace selvane
