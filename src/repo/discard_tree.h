#pragma once
// The pieces of a discard record (see discard_store.h): the files of one side
// as a map, their tree with before/ and after/, and the signature it is made
// with.

#include <git2.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "repo/git_handles.h"
#include "repo/op_error.h"
#include "repo/worktree_file.h"

namespace selvane {

// Path → content; a path that is absent on this side is not in the map.
using FileSide = std::map<std::string, WorktreeFile>;

// The working tree's content of `paths` now.
Result<FileSide> read_worktree_side(git_repository* repo, const std::vector<std::string>& paths);

// Writes the blobs and a tree holding before/<path> and, when given, after/<path>.
Result<git_oid> write_discard_tree(git_repository* repo, const FileSide& before, const FileSide* after);

// One folder ("before" or "after") of a record's tree; empty when absent.
Result<FileSide> read_tree_side(git_repository* repo, const git_tree* tree, const std::string& side);
// Only the paths of that folder, without reading any file.
Result<std::vector<std::string>> tree_side_paths(git_repository* repo, const git_tree* tree, const std::string& side);

// The user's identity when git has one, else Selvane's own: a discard is
// never refused for want of a configured name.
SignaturePtr record_signature(git_repository* repo);

}  // namespace selvane
