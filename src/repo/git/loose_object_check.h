#pragma once
// A bounded look at loose objects before libgit2 reads them. libgit2 1.5
// never returns from reading a truncated loose object (its inflate loop waits
// for input that will not come), so a load that would read one would hang.
// Inflating the file ourselves, to its end, is cheap and always ends.

#include <git2.h>

#include <string>

namespace selvane {

// Empty when the object is not stored loose or its loose file is whole (its
// zlib stream ends and holds as many bytes as its header says); otherwise
// what git says of it: "loose object <id> (stored in <file>) is corrupt".
std::string damaged_loose_object(git_repository* repo, const git_oid& id);

// The same for what the status read reads: HEAD's commit and every tree
// under it. Empty when they are all whole, or when HEAD is unborn.
std::string damaged_head_objects(git_repository* repo);

}  // namespace selvane
