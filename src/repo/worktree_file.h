#pragma once
// One path of the working tree as git would record it: the bytes (for a
// symbolic link, its target) and the mode. Read and written raw, without
// git's filters, so that what is saved comes back byte for byte.

#include <cstdint>
#include <optional>
#include <string>

#include "repo/op_error.h"

namespace selvane {

struct WorktreeFile {
  uint32_t mode = 0;  // 0100644, 0100755 or 0120000 (git's file modes)
  std::string bytes;
  bool operator==(const WorktreeFile&) const = default;
};

// None when nothing is at `full_path`. A directory there is an error: it is
// not one file that could be saved.
Result<std::optional<WorktreeFile>> read_worktree_file(const std::string& full_path);

// Puts `file` at `full_path` (making missing parent directories), or removes
// what is there when `file` is none. A regular file is written beside its
// place and renamed over it, so it is never seen half written.
Status write_worktree_file(const std::string& full_path, const std::optional<WorktreeFile>& file);

}  // namespace selvane
