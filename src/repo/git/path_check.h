#pragma once
// Paths that come out of repository data (a discard record's trees, say) are
// written by us, not by libgit2, so they get the checks git's verify_path
// makes before anything touches the file system: a repository copied from
// someone else must not be able to name a file outside its working tree, or
// one inside its own .git folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvane {

// Why `path` (components joined by '/') may not name a working-tree file of
// mode `mode` (git's 0100644, 0100755 or 0120000); none when it may.
// Refused: an empty or absolute path, an empty component, "." and "..", a
// ".git" component in every spelling git refuses (any case; NTFS's trailing
// dots and spaces, its short name "git~1" and backslash-separated parts;
// HFS+'s ignored code points), a link named ".gitmodules" in those spellings,
// and any other mode.
std::optional<std::string> unsafe_path_reason(std::string_view path, uint32_t mode);

// Whether `name`, one entry of a tree, is a single component: not empty, not
// "." or "..", no '/' inside (git never writes one; a hand-made tree can).
bool is_plain_entry_name(std::string_view name);

}  // namespace selvane
