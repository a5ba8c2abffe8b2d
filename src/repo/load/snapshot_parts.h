#pragma once
// Internal to repo/load: code outside it uses snapshot_reader.h.
// The steps of a snapshot load, one function per part of the snapshot. Each
// swallows its own libgit2 errors and leaves its part empty.

#include <git2.h>

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "repo/diff/diff_collect.h"
#include "repo/load/load_progress.h"
#include "repo/snapshot.h"

namespace selvane::load {

void read_identity(git_repository* repo, RepoSnapshot& snap);
// Working directory, name, identity and head label.
void read_working_head(git_repository* repo, RepoSnapshot& snap);
// What a reload keeps from `previous` while no reference moved: the history
// window (with the ages worked out again), branches, tags and stashes.
void keep_reference_parts(const RepoSnapshot& previous, const RelativeTimeFormatter& relative_time, RepoSnapshot& snap);
void read_head(git_repository* repo, RepoSnapshot& snap);
// The paths whose working tree differs from the index, by group of the
// working-tree diff, as the status list names them; a group longer than
// kMostDiffsReadAtLoad is only marked as such (its diffs are read when shown).
struct WorktreePaths {
  std::vector<std::string> untracked;
  std::vector<std::string> others;
  bool untracked_over = false;
  bool others_over = false;
};
// The three change lists: the untracked files from our own walk of the tree
// (untracked_walk.h), the rest from libgit2's status list; false when the
// status list cannot be built.
// A folder the walk could not open is said as git warns of it, in the
// snapshot's load error.
// `only`, when not empty, limits it (and the diffs below) to those paths,
// taken literally. `worktree`, when given, receives the paths whose
// working-tree diffs a load reads.
bool read_status(git_repository* repo, RepoSnapshot& snap, std::span<const std::string> only = {},
                 WorktreePaths* worktree = nullptr, LoadProgress* progress = nullptr);
// The parsed working-tree diff (against the index) and staged diff (index
// against HEAD); empty when the diff cannot be built. A long list is read by
// name only (see kMostDiffsReadAtLoad), and so is a group in `left`. `only`,
// when not empty, limits the diff to those paths.
ParsedDiffs read_unstaged_diffs(git_repository* repo, std::span<const std::string> only = {}, GroupsLeft left = {});
ParsedDiffs read_staged_diffs(git_repository* repo, std::span<const std::string> only = {});
// The working-tree diff of the paths read_status gave, as the whole diff
// would give them: read_status has already walked the working tree, and a
// second walk of it (libgit2's, with a stat and the ignore rules for every
// untracked file) would cost more than the rest of a load on a large tree.
ParsedDiffs read_worktree_diffs(git_repository* repo, const WorktreePaths& worktree);

// Seconds from `then` to `now`, saturated instead of overflowing (commit
// times are outside text).
int64_t age_seconds(int64_t now, int64_t then);

using LabelMap = std::unordered_map<std::string, std::vector<RefLabel>>;
LabelMap read_labels(git_repository* repo);
void read_history(git_repository* repo, const LabelMap& labels, const RelativeTimeFormatter& relative_time,
                  RepoSnapshot& snap);
// Adds why the history could not be walked (see HistoryWalk::problem) to
// the snapshot's load error.
void add_history_problem(const std::string& problem, RepoSnapshot& snap);

// Why the references or HEAD cannot be read, which would make a snapshot
// false rather than incomplete; empty when they can. Must run first on a fresh handle: libgit2
// 1.5 reports a corrupt packed-refs file only once per handle, and afterwards
// iterates it as if it were empty.
std::string read_problems(git_repository* repo);
// Why the index cannot be read; empty when it can. For when the status list
// could not be built.
std::string read_index_problem(git_repository* repo);

void read_branches(git_repository* repo, RepoSnapshot& snap);
void read_tags(git_repository* repo, RepoSnapshot& snap);
void read_stashes(git_repository* repo, RepoSnapshot& snap);
void read_remotes(git_repository* repo, RepoSnapshot& snap);

}  // namespace selvane::load
