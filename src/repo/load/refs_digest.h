#pragma once
// Internal to repo/load: code outside it uses snapshot_reader.h.
// A digest of every reference, HEAD and the stash list: two equal digests
// mean nothing that the history window, the branches, tags and stashes are
// read from has moved, so a reload may keep them.

#include <git2.h>

#include <cstdint>

namespace selvane {

// 0 when the references cannot be read (never equal to a good digest).
uint64_t refs_digest(git_repository* repo);

}  // namespace selvane
