#pragma once
// RepoSnapshot: one complete, immutable picture of a repository that every view
// draws from and every operation is checked against. Reloaded wholesale after
// each operation; nothing edits it in place.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "repo/diff_model.h"

namespace selvane {

// The numbers are fixed: views, actions and selections store them.
enum class ChangeArea : uint8_t { Staged = 0, Unstaged = 1, Untracked = 2 };
constexpr ChangeArea kChangeAreas[] = {ChangeArea::Staged, ChangeArea::Unstaged, ChangeArea::Untracked};
// The area of a stored code (0, 1, 2); none for any other code (255: no selection).
constexpr std::optional<ChangeArea> change_area(uint8_t code) {
  if (code > 2) return std::nullopt;
  return static_cast<ChangeArea>(code);
}
// The area's name in automation and JSON output: "staged", "unstaged", "untracked".
constexpr const char* area_name(ChangeArea area) {
  switch (area) {
    case ChangeArea::Staged: return "staged";
    case ChangeArea::Unstaged: return "unstaged";
    case ChangeArea::Untracked: break;
  }
  return "untracked";
}
constexpr std::optional<ChangeArea> area_named(std::string_view name) {
  for (ChangeArea a : kChangeAreas)
    if (name == area_name(a)) return a;
  return std::nullopt;
}
enum class ChangeKind : uint8_t { Added = 0, Modified = 1, Deleted = 2, Renamed = 3, Untracked = 4, Conflicted = 5 };
enum class RefLabelKind : uint8_t { Head = 0, Branch = 1, Remote = 2, Tag = 3 };

// Paths are the bytes git stores (repository-relative, "/"-separated), which
// need not be UTF-8: operations act on exactly these, and only what shows a
// path (a row, a label, a message) turns it into text.
struct FileChange {
  std::string path;                     // after a rename, as `git status` names it
  std::optional<std::string> old_path;  // for a rename, the path before it
  uint32_t added = 0;
  uint32_t removed = 0;
  ChangeArea area = ChangeArea::Staged;
  ChangeKind kind = ChangeKind::Modified;
  bool operator==(const FileChange&) const = default;
};

struct RefLabel {
  std::string name;
  RefLabelKind kind = RefLabelKind::Branch;
  bool operator==(const RefLabel&) const = default;
};

struct CommitSummary {
  std::string id;
  std::string summary;
  std::string body;
  std::string author_name;
  std::string author_email;
  std::string relative_time;
  std::vector<std::string> parents;
  std::vector<RefLabel> labels;
  std::vector<FileChange> files;
  // The committer's date, which orders the history and the relative times.
  int64_t time = 0;
  // The author's date; the offsets from UTC (in minutes) are each person's
  // own, as `git log` shows the dates.
  int64_t author_time = 0;
  int32_t author_offset = 0;
  int32_t time_offset = 0;
  uint32_t lane = 0;
  bool operator==(const CommitSummary&) const = default;
};

struct BranchInfo {
  std::string name;
  std::string target_short;
  std::optional<std::string> upstream;
  uint32_t ahead = 0;
  uint32_t behind = 0;
  bool is_head = false;
  bool is_remote = false;
  // For a symbolic branch such as origin/HEAD: the branch it points to.
  std::optional<std::string> points_to;
  bool operator==(const BranchInfo&) const = default;
};

struct TagInfo {
  std::string name;
  std::string target_short;
  std::optional<std::string> message;
  bool operator==(const TagInfo&) const = default;
};

struct StashInfo {
  std::string message;
  std::string branch;
  uint32_t index = 0;
  bool operator==(const StashInfo&) const = default;
};

struct RemoteInfo {
  std::string name;
  std::string url;
  bool operator==(const RemoteInfo&) const = default;
};

// Key of the diff table: (path as FileChange holds it, staged flag).
using DiffKey = std::pair<std::string, bool>;

// A file's size and modification time, to tell cheaply whether it changed.
struct FileStamp {
  int64_t mtime_ns = -1;  // -1: the file is not there
  int64_t size = -1;
  bool operator==(const FileStamp&) const = default;
};

struct RepoSnapshot {
  std::string name;
  std::string head_label;
  std::string workdir;
  std::vector<FileChange> staged;
  std::vector<FileChange> unstaged;
  std::vector<FileChange> untracked;
  std::vector<CommitSummary> commits;
  std::vector<BranchInfo> branches;
  std::vector<TagInfo> tags;
  std::vector<StashInfo> stashes;
  std::vector<RemoteInfo> remotes;
  std::string user_name;
  std::string user_email;
  uint32_t graph_lanes = 0;
  std::map<DiffKey, FileDiff> diffs;
  // By ChangeArea number: the areas whose lists were too long for every
  // file's diff to be read at load. A file there that has no diff yet has it
  // read when it is shown (read_file_diff).
  std::array<bool, 3> diffs_when_shown{};
  // The references as they were when the reference-derived parts were read,
  // and the index file as it was when the change lists were.
  uint64_t refs_digest = 0;
  FileStamp index_stamp;
  // What could not be read and would make the rest false (an unreadable
  // index or references), as a text for the user; empty when the load is whole.
  std::string load_error;
  // While a merge, cherry-pick or revert waits for its commit: the message
  // git offers for it; empty otherwise.
  std::string prepared_message;
  // The contents of the file `commit.template` names, as git reads it for a
  // commit whose message is edited; empty when there is none.
  std::string commit_template;
  bool operator==(const RepoSnapshot&) const = default;

  // The change list of one area.
  const std::vector<FileChange>& changes(ChangeArea area) const {
    switch (area) {
      case ChangeArea::Staged: return staged;
      case ChangeArea::Unstaged: return unstaged;
      case ChangeArea::Untracked: break;
    }
    return untracked;
  }
  std::vector<FileChange>& changes(ChangeArea area) {
    return const_cast<std::vector<FileChange>&>(std::as_const(*this).changes(area));
  }

  const FileDiff* diff_for(const std::string& path, bool staged_side) const {
    auto it = diffs.find(DiffKey{path, staged_side});
    return it == diffs.end() ? nullptr : &it->second;
  }
};

// Formats the age of a commit in seconds ("3 days ago"); the toolkit owns the
// words. The loader may call it from a helper thread: it must be thread-safe.
using RelativeTimeFormatter = std::function<std::string(int64_t seconds)>;

// Absent only when no repository can be discovered and opened from `path`;
// every other unreadable part of the repository is simply left empty.
std::optional<RepoSnapshot> load_snapshot(const std::string& path, const RelativeTimeFormatter& relative_time);
// The same snapshot, read again after an operation. When no reference, HEAD
// or stash moved since `previous` was read, its history window, branches,
// tags, stashes and remotes are kept (with fresh relative times) and only the
// working state is read: a stage on a long history does not walk it again.
std::optional<RepoSnapshot> reload_snapshot(const std::string& path, const RepoSnapshot& previous,
                                            const RelativeTimeFormatter& relative_time);

}  // namespace selvane
