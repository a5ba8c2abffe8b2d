#pragma once
// What the History screen shows of the selected commit beyond its message:
// the files it changed and, once the user opens one, that file's diff. Read
// when the selection reaches the commit, not with the snapshot.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "repo/snapshot.h"

namespace selvane::app {

struct CommitView {
  std::string id;  // the commit the files were read for; empty: none yet
  std::vector<FileChange> files;
  size_t more = 0;                   // changed files past the listed ones
  std::optional<std::string> error;  // why the files could not be read
  std::optional<size_t> open_file;   // index into `files` of the diff shown
  std::optional<FileDiff> diff;      // that file's diff against the first parent
  double diff_scroll = 0;
};

}  // namespace selvane::app
