#pragma once
// The commits of the history window, in exactly the order of
//   git log --date-order HEAD --branches --remotes
// (HEAD when it resolves, every local and every remote-tracking branch).
//
// The order is git's: a commit comes only after all its children among the
// walked commits, and among the commits that may come next the newest commit
// time goes first, ties going to the one that became ready first. To know
// that no unseen commit is still a child of a candidate, git counts children
// only down to the lowest generation number in play; with the generation
// numbers of a commit-graph that stops a few hundred commits below the
// window instead of at the roots. Commits the graph does not cover (made
// after it was written) are read from the object database and count as newer
// than any covered one. Without a usable graph every reachable commit is
// counted first, as git does.
//
// A shallow repository's boundary commits have no parents here, as in git.

#include <git2.h>

#include <cstddef>
#include <string>
#include <vector>

namespace selvane {

enum class CommitGraphUse { Read, Ignore };

// What happened to the repository's commit-graph during the walk.
enum class GraphOutcome {
  Absent,   // no commit-graph, or CommitGraphUse::Ignore
  Used,     // parents, times and generations came from it where it covers
  Refused,  // unreadable, or its records contradict each other: walked without it
  Shallow,  // a shallow repository; git does not use the graph there either
};

struct HistoryWalk {
  std::vector<git_oid> ids;  // at most `limit`, in display order
  GraphOutcome graph = GraphOutcome::Absent;
  size_t commits_read = 0;  // commits whose parents and time the walk needed
  // Why no commit was walked when the repository's own files forbid it (a
  // shallow file git would refuse); empty otherwise.
  std::string problem;
};

HistoryWalk walk_history(git_repository* repo, size_t limit, CommitGraphUse use = CommitGraphUse::Read);

// What walk_history would give as its problem, without the walk: for a
// reload that keeps the history it walked before.
std::string history_problem(git_repository* repo);

}  // namespace selvane
