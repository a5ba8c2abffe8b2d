/*
 * Moves the sample's HEAD to a local branch: finds the first commit carrying that branch label,
 * strips every Head label, puts one HEAD label first on that commit, then updates the header's
 * branch name and the branch list's mark.
 */
#include "sample/sample_branch.h"

#include <algorithm>

namespace selvane::sample {

void check_out(RepoSnapshot& s, std::string_view branch) {
  const auto named = [&](const RefLabel& l) { return l.kind == RefLabelKind::Branch && l.name == branch; };
  const auto row = std::find_if(s.commits.begin(), s.commits.end(), [&](const CommitSummary& c) {
    return std::any_of(c.labels.begin(), c.labels.end(), named);
  });
  // The lookup runs before anything changes, so an unknown name leaves the snapshot as it was.
  if (row == s.commits.end()) return;
  for (CommitSummary& c : s.commits)
    std::erase_if(c.labels, [](const RefLabel& l) { return l.kind == RefLabelKind::Head; });
  row->labels.insert(row->labels.begin(), RefLabel{"HEAD", RefLabelKind::Head});
  s.head_label = std::string(branch);
  for (BranchInfo& b : s.branches) b.is_head = !b.is_remote && b.name == branch;
}

}  // namespace selvane::sample
