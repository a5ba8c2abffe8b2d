#pragma once
// The steps of a snapshot load, one function per part of the snapshot. Each
// swallows its own libgit2 errors and leaves its part empty.

#include <git2.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "repo/snapshot.h"

namespace selvane::load {

void read_identity(git_repository* repo, RepoSnapshot& snap);
void read_head(git_repository* repo, RepoSnapshot& snap);
// Status lists and both diffs.
void read_changes(git_repository* repo, RepoSnapshot& snap);

using LabelMap = std::unordered_map<std::string, std::vector<RefLabel>>;
LabelMap read_labels(git_repository* repo);
void read_history(git_repository* repo, const LabelMap& labels, const RelativeTimeFormatter& relative_time,
                  RepoSnapshot& snap);

void read_branches(git_repository* repo, RepoSnapshot& snap);
void read_tags(git_repository* repo, RepoSnapshot& snap);
void read_stashes(git_repository* repo, RepoSnapshot& snap);
void read_remotes(git_repository* repo, RepoSnapshot& snap);

}  // namespace selvane::load
