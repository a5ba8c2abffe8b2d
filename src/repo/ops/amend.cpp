#include "repo/ops/amend.h"

#include <sys/stat.h>

#include "repo/git/head_commit.h"
#include "repo/git/repository.h"
#include "repo/ops/git_commit.h"
#include "repo/text.h"

namespace selvane {
namespace {

bool has_note(git_repository* repo, const char* name) {
  struct stat st;
  return ::lstat((std::string(git_repository_path(repo)) + name).c_str(), &st) == 0;
}

// HEAD's commit, when it may be amended. git refuses the same two notes; a
// merge commit we refuse ourselves, since an amend that keeps its parents but
// takes the index as its tree is rarely what was meant.
Result<CommitPtr> amendable_head(git_repository* repo) {
  if (has_note(repo, "MERGE_HEAD")) return fail("you are in the middle of a merge -- cannot amend");
  if (has_note(repo, "CHERRY_PICK_HEAD")) return fail("you are in the middle of a cherry-pick -- cannot amend");
  ObjectPtr head = head_commit(repo);
  if (!head) return fail("nothing to amend: the branch has no commit yet");
  CommitPtr commit(reinterpret_cast<git_commit*>(head.release()));
  if (git_commit_parentcount(commit.get()) > 1) return fail("cannot amend a merge commit");
  return commit;
}

bool holds(git_repository* repo, git_reference* ref, const git_oid* id) {
  const git_oid* tip = git_reference_target(ref);
  return tip != nullptr && (git_oid_equal(tip, id) || git_graph_descendant_of(repo, tip, id) == 1);
}

// A remote-tracking branch that `id` is reachable from: the checked-out
// branch's upstream when it is one, else the first by name. Any of them
// means the commit was pushed (or fetched) somewhere, upstream or not.
std::optional<std::string> remote_branch_holding(git_repository* repo, const git_oid* id) {
  git_reference* head_raw = nullptr;
  if (git_repository_head(&head_raw, repo) == 0) {
    RefPtr head(head_raw);
    git_reference* upstream_raw = nullptr;
    if (git_reference_is_branch(head.get()) && git_branch_upstream(&upstream_raw, head.get()) == 0) {
      RefPtr upstream(upstream_raw);
      if (holds(repo, upstream.get(), id)) return lossy_utf8(git_reference_shorthand(upstream.get()));
    }
  }
  git_reference_iterator* iter_raw = nullptr;
  if (git_reference_iterator_glob_new(&iter_raw, repo, "refs/remotes/*") != 0) return std::nullopt;
  RefIterPtr iter(iter_raw);
  std::optional<std::string> first;
  git_reference* ref = nullptr;
  while (git_reference_next(&ref, iter.get()) == 0) {
    RefPtr owned(ref);
    // A symbolic one (origin/HEAD) names a branch that is listed itself.
    if (git_reference_type(owned.get()) != GIT_REFERENCE_DIRECT) continue;
    const std::string name = lossy_utf8(git_reference_shorthand(owned.get()));
    if ((!first || name < *first) && holds(repo, owned.get(), id)) first = name;
  }
  return first;
}

}  // namespace

Result<AmendTarget> amend_target(const std::string& root) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  auto head = amendable_head(repo->get());
  if (!head) return std::unexpected(head.error());
  std::string message = git_commit_message(head->get()) ? git_commit_message(head->get()) : "";
  while (!message.empty() && message.back() == '\n') message.pop_back();
  const git_oid* id = git_commit_id(head->get());
  return AmendTarget{oid_hex(id), std::move(message), remote_branch_holding(repo->get(), id)};
}

Result<std::string> amend_commit(const std::string& root, const std::string& message, const std::string& shown_id,
                                 PushedCommit pushed, const CommitRun& run) {
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  auto head = amendable_head(r);
  if (!head) return std::unexpected(head.error());
  const git_oid* head_id = git_commit_id(head->get());
  if (oid_hex(head_id) != shown_id)
    return fail("the last commit changed since it was shown; nothing was done", ErrorKind::Stale);
  if (pushed == PushedCommit::Refuse)
    if (auto remote = remote_branch_holding(r, head_id))
      return fail("the last commit is already on " + *remote + "; amending it rewrites a pushed commit");
  // git keeps the old commit's author and date, takes the index as the new
  // tree, cleans the message and logs "commit (amend)" itself.
  return commit_with_git(r, message, {"--amend"}, run);
}

}  // namespace selvane
