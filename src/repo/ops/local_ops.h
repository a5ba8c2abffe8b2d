#pragma once
// Every change Selvane makes to a local repository. Each function opens the
// repository from `root`, works, and closes it before returning. Failures carry
// a context text as their outermost text ("git add a.txt") over the cause.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "repo/op_error.h"
#include "repo/ops/commit_run.h"
#include "repo/ops/run_watch.h"

namespace selvane {

enum class HunkDirection { Stage, Unstage };

Status stage_path(const std::string& root, const std::string& path);
Status unstage_path(const std::string& root, const std::string& path);
Status stage_all(const std::string& root);
Status unstage_all(const std::string& root);
// The operations on one file's diff take, when given, the digest of what was
// shown (diff_digest for a whole file, hunk_digest for a hunk) and refuse,
// changing nothing, when the diff on disk is no longer that one.
// Discarding saves what goes first, streamed (see discard_store.h); `progress`
// hears the bytes saved so far.
Status discard_path(const std::string& root, const std::string& path, std::optional<uint64_t> shown = std::nullopt,
                    const std::function<void(uint64_t)>& progress = {});
Status apply_hunk(const std::string& root, const std::string& path, size_t hunk, HunkDirection direction,
                  std::optional<uint64_t> shown = std::nullopt);
Status discard_hunk(const std::string& root, const std::string& path, size_t hunk,
                    std::optional<uint64_t> shown = std::nullopt);
// Some lines of one hunk: `lines` are positions among the hunk's lines as
// shown (0 is the line after its "@@" header); only added and removed lines
// may be named. Stage works on the unstaged diff, Unstage on the staged one,
// Discard on the unstaged one (saved first, so that it can be undone).
enum class LineAction : uint8_t { Stage, Unstage, Discard };
Status apply_lines(const std::string& root, const std::string& path, size_t hunk, const std::vector<size_t>& lines,
                   LineAction action, std::optional<uint64_t> shown = std::nullopt);
// `git commit -F -` with the message: git's hooks, signing, clean-up and
// identity. Returns the first 7 characters of the new commit's id; a
// refusal (a hook's report, a signer's complaint) in git's own words.
Result<std::string> commit(const std::string& root, const std::string& message, const CommitRun& run = {});
// Whether HEAD moves to the branch just created.
enum class AfterCreate : uint8_t { Stay, CheckOut };
Status create_branch(const std::string& root, const std::string& name, const std::optional<std::string>& start_point,
                     AfterCreate after);
// `git checkout <name>`, never guessing: a remote-tracking branch (or a tag,
// or a commit) is checked out detached.
Status checkout_ref(const std::string& root, const std::string& name, const RunWatch& watch = {});
// The local branch name `git switch` would use for remote-tracking branch
// `remote_branch` ("origin/feature/x" gives "feature/x"): the branch on its
// remote that the fetch refspecs copy into it.
Result<std::string> local_name_for(const std::string& root, const std::string& remote_branch);
// Checks out remote-tracking branch `remote_branch` as `git switch <name>`
// does with its local name: the local branch of that name, or a new one
// tracking the remote branch; git's own refusals (the name on two remotes).
Status switch_to_remote_branch(const std::string& root, const std::string& remote_branch, const RunWatch& watch = {});
// Without Force a branch that is not merged is refused, by git branch -d's
// rule: into its upstream when it has one that exists, else into HEAD.
enum class BranchDeletion { OnlyMerged, Force };
Status delete_branch(const std::string& root, const std::string& name,
                     BranchDeletion mode = BranchDeletion::OnlyMerged);
// How many commits a deletion would lose by that rule: those of the branch
// its upstream lacks (HEAD lacks, without one), as `git log <branch> --not
// <upstream or HEAD>` lists them.
Result<size_t> commits_only_on(const std::string& root, const std::string& name);
// Whether a stash takes the untracked files too (`git stash push -u`).
enum class StashUntracked : uint8_t { Leave, Include };
// Returns the first 7 characters of the stash commit's id.
Result<std::string> save_stash(const std::string& root, const std::string& message,
                               StashUntracked untracked = StashUntracked::Leave, const RunWatch& watch = {});
Status apply_stash(const std::string& root, size_t index);

}  // namespace selvane
