#pragma once
// Internal to repo/ops: code outside it uses local_ops.h.
// The pieces of a discard record (see discard_store.h): the files of one side
// as a map, their tree with before/ and after/, and the signature it is made
// with.
//
// A record is repository data: a copied folder or an unpacked archive brings
// its own, made by anyone. Reading one back checks every name and mode before
// any of it can reach the file system, and is bounded in depth and size, so
// that a hand-made tree can neither name a file outside the working tree (or
// inside .git) nor exhaust the stack or memory.

#include <git2.h>

#include <map>
#include <string>
#include <vector>

#include "repo/git/git_handles.h"
#include "repo/op_error.h"
#include "repo/git/worktree_file.h"

namespace selvane {

// Path → the saved file; a path that is absent on this side is not in the map.
using FileSide = std::map<std::string, SavedFile>;

// Bounds on a record read back. A path cannot be longer than the file system
// takes (PATH_MAX), which also bounds its depth; the entry count keeps a
// listing of the recent records quick (a discard of every change in a large
// tree stays far below it).
inline constexpr size_t kRecordPathBytes = 4095;
inline constexpr size_t kRecordEntries = 200000;

// The working tree's content of `paths` now, streamed into blobs; `progress`
// hears the bytes saved so far across all of them.
Result<FileSide> read_worktree_side(git_repository* repo, const std::vector<std::string>& paths,
                                    const SaveProgress& progress = {});

// Writes a tree holding before/<path> and, when given, after/<path>.
Result<git_oid> write_discard_tree(git_repository* repo, const FileSide& before, const FileSide* after);

// The object `id` is of type `want` and at most `most` bytes, checked from
// its header before it is read whole; "damaged record" when it is not.
Status check_object_size(git_repository* repo, const git_oid* id, git_object_t want, size_t most);
inline constexpr size_t kRecordCommitBytes = 64u << 20;

// One folder ("before" or "after") of a record's tree; empty when absent. An
// error whose text starts "damaged record" when any name, mode or bound fails.
Result<FileSide> read_tree_side(git_repository* repo, const git_tree* tree, const std::string& side);

// The user's identity when git has one, else Selvane's own: a discard is
// never refused for want of a configured name.
SignaturePtr record_signature(git_repository* repo);

}  // namespace selvane
