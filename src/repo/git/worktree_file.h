#pragma once
// One path of the working tree as git would record it: the bytes (for a
// symbolic link, its target) and the mode. Read and written raw, without
// git's filters, so that what is saved comes back byte for byte. Every path
// is reached through worktree_dir.h's walk: nothing here follows a link in a
// leading folder, and a file under such a link is not there, as for git.

#include <git2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "repo/op_error.h"

namespace selvane {

struct WorktreeFile {
  uint32_t mode = 0;  // 0100644, 0100755 or 0120000 (git's file modes)
  std::string bytes;
  bool operator==(const WorktreeFile&) const = default;
};

// None when nothing is at `path` (relative to the working tree `workdir`).
// A directory there is an error: it is not one file that could be saved.
Result<std::optional<WorktreeFile>> read_worktree_file(const std::string& workdir, const std::string& path);

// Puts `file` at `path` (making missing parent folders), or removes what is
// there when `file` is none. A regular file is written beside its place and
// renamed over it, so it is never seen half written. Refused, writing
// nothing, when a leading folder is a link or a file.
Status write_worktree_file(const std::string& workdir, const std::string& path,
                           const std::optional<WorktreeFile>& file);

// A working-tree file stored as a blob: its mode and the blob's id.
struct SavedFile {
  uint32_t mode = 0;
  git_oid id{};
  bool operator==(const SavedFile& o) const { return mode == o.mode && git_oid_equal(&id, &o.id); }
};

// Called with the bytes stored so far, as a large file goes in.
using SaveProgress = std::function<void(uint64_t)>;

// Streams the file at `path` into `repo`'s object store (memory does not
// grow with its size); none when nothing is there.
Result<std::optional<SavedFile>> save_worktree_file(git_repository* repo, const std::string& workdir,
                                                    const std::string& path, const SaveProgress& progress = {});

}  // namespace selvane
