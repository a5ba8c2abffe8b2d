#pragma once
// What a discard threw away, kept as git objects so that it can be brought
// back. Every discard is a commit on refs/selvane/discarded whose parent is
// the discard before it (git gc keeps them; `git log refs/selvane/discarded`
// and `git show` read them). Its tree holds two folders:
//
//   before/<path>  each file as it was just before the discard, with its mode
//   after/<path>   each file as the discard left it
//
// A path missing from one side was not there (an untracked file discarded is
// missing from after/; a deleted file brought back is missing from before/).
// after/ is what an undo compares the working tree with: the file must still
// be exactly what the discard left, or the undo would overwrite later work.
//
// The commit is written and the reference moved before anything is removed;
// once the discard has run, a second commit with the same parent and both
// folders takes its place (the reference's log keeps the first one, so it is
// never left dangling). A record whose discard never finished says so in its
// message and cannot be undone. Undone discards carry a note on
// refs/notes/selvane-restored.

#include <git2.h>

#include <functional>
#include <string>
#include <vector>

#include "repo/git/worktree_file.h"
#include "repo/op_error.h"
#include "repo/ops/discard_record.h"

namespace selvane {

// Saves the working-tree content of `paths`, runs `discard`, then records what
// it left behind. When saving fails nothing is discarded and the error says
// so; when `discard` fails its error is returned and the record is dropped.
// `title` is the commit's summary ("Discard hunk 2 of a.txt"). Any discard of
// working-tree content (a file, a hunk, lines, everything) goes through here.
// Files are streamed into the object store (a large one costs no memory);
// `progress` hears the bytes saved so far.
Status save_then_discard(git_repository* repo, const std::string& title, const std::vector<std::string>& paths,
                         const std::function<Status()>& discard, const SaveProgress& progress = {});

}  // namespace selvane
