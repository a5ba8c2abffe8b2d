#pragma once
// Turns a libgit2 diff into parsed FileDiff values in a snapshot under
// construction, with the line counts written into the matching FileChange.

#include <git2.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "repo/diff/diff_bounds.h"
#include "repo/git/git_handles.h"
#include "repo/op_error.h"
#include "repo/snapshot.h"

namespace selvane {

// The two diffs a snapshot shows: working tree against the index (untracked
// files included) and the index against HEAD's tree (or no tree when unborn),
// the latter with staged renames paired as the status list pairs them.
// A null result means the diff could not be built.
// `only`, when not empty, limits either diff to those paths (taken
// literally). A staged rename is then only paired when both of its paths are
// asked for, so a renamed file's diff needs the whole staged diff.
// `largest` is the size past which a file's content is left unread.
DiffPtr diff_unstaged(git_repository* repo, git_index* index, std::span<const std::string> only = {},
                      git_off_t largest = kLargestShownFile);
DiffPtr diff_staged(git_repository* repo, git_index* index, std::span<const std::string> only = {},
                    git_off_t largest = kLargestShownFile);

// Past this many files in one group of a diff (its untracked files, or its
// other files), a load lists the group by name only and each file's diff is
// read when it is shown. 100,000 untracked files read whole took 6 s and 1 GB
// where `git status` takes a fraction of a second; a couple of thousand small
// patches still read in well under that.
inline constexpr size_t kMostDiffsReadAtLoad = 2000;

struct ParsedFileDiff {
  FileDiff diff;
  uint32_t added = 0;
  uint32_t removed = 0;
};
struct ParsedDiffs {
  std::vector<ParsedFileDiff> files;
  // Groups left unread because they were too long.
  bool untracked_left = false;
  bool others_left = false;
  // A damaged object a patch would have read (that file's patch was left
  // out); empty when there was none.
  std::string problem;
};
// Groups of a diff the caller already knows are too long to read (from the
// status list), left out of the diff itself so that it reads no more than
// the rest.
struct GroupsLeft {
  bool untracked = false;
  bool others = false;
};
// Every file's patch, parsed, except for the groups in `left` and groups
// longer than kMostDiffsReadAtLoad.
ParsedDiffs parse_file_diffs(git_repository* repo, git_diff* diff, GroupsLeft left = {});
// The patch of one path, exactly as parse_file_diffs gives it; nothing when
// the diff has no such path. A damaged object it needs is said in `problem`.
// `largest` is the bound the diff was made with.
std::optional<ParsedFileDiff> parse_one_file_diff(git_repository* repo, git_diff* diff, const std::string& path,
                                                  std::string& problem, git_off_t largest = kLargestShownFile);
// The first loose object of the delta's two sides that is cut short, said;
// empty when none is. libgit2 1.5 never returns from reading one, so a patch
// is made only after this check. Content past `largest` (the diff's size
// bound) is never read and a working-tree side has no loose object: neither
// is looked at.
std::string damaged_side(git_repository* repo, const git_diff_delta* delta, git_off_t largest = kLargestShownFile);
// Writes the counts into the first matching FileChange (staged list, or the
// unstaged then untracked lists), stores each diff under (path, staged) and
// marks the areas whose diffs were left to be read when shown.
void store_file_diffs(ParsedDiffs parsed, RepoSnapshot& snapshot, bool staged);
// One file's diff read on its own (read_file_diff), stored as
// store_file_diffs stores each, the areas' marks left as they are. True when
// it took the place of a diff already stored for the file.
bool store_file_diff(ParsedFileDiff file, RepoSnapshot& snapshot, bool staged);

// The diff of one file on one side, read afresh as a load reads it (so equal
// content gives equal digests): for a file a load listed by name only.
// `kind` is the file's kind in its list: a staged rename needs the whole
// staged diff, any other file only its own path. Nothing when the file has no
// diff on that side. `largest` raises the size bound, for a file shown on request.
Result<std::optional<ParsedFileDiff>> read_file_diff(const std::string& root, const DiffKey& key, ChangeKind kind,
                                                     git_off_t largest = kLargestShownFile);

// The path a staged rename came from, when `path` is the new side of one
// (paired as in diff_staged).
std::optional<std::string> staged_rename_source(git_repository* repo, git_index* index, const std::string& path);

// HEAD peeled to its tree, or null when there is none (unborn, broken HEAD).
TreePtr head_tree(git_repository* repo);

}  // namespace selvane
