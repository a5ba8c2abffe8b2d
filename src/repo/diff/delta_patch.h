#pragma once
// The patch of one delta of a diff, as git_patch_from_diff makes it, but
// safe from a libgit2 1.5 fault: a working-tree file that is empty on disk
// and has a filter (line endings, `text`, ident, a filter driver, an
// encoding) is read into a static empty buffer that libgit2 then frees, which
// aborts the process when the patch goes. An emptied file, or a new empty
// one, in a repository with `* text=auto` is enough. For such a delta the
// patch is made from the other side's blob and an empty buffer instead: the
// same hunks and lines.

#include <git2.h>

#include <memory>
#include <string>

#include "repo/git/git_handles.h"

namespace selvane {

// A patch, and the texts it reads from when it was made from them (libgit2
// keeps pointers into them): they live as long as the patch, at one address.
class DeltaPatch {
 public:
  git_patch* get() const { return patch_.get(); }

 private:
  friend int delta_patch(DeltaPatch& out, git_repository* repo, git_diff* diff, size_t index);
  std::unique_ptr<const std::string> old_text_, new_text_;
  PatchPtr patch_;  // last: it goes before the texts it points into
};

// 0 or a libgit2 error code, as git_patch_from_diff; `out.get()` may be
// null (an unchanged delta).
int delta_patch(DeltaPatch& out, git_repository* repo, git_diff* diff, size_t index);

// Whether libgit2 would read a side of `delta` that way: what must not reach
// a libgit2 call that makes its own patches (git_apply).
bool reads_empty_filtered_file(git_repository* repo, const git_diff_delta* delta);

}  // namespace selvane
