/*
 * Re-reads one path's diff through the snapshot's own diff_staged or diff_unstaged and
 * parse_one_file_diff, then compares its hunk_digest or diff_digest with the recorded digest; a
 * diff that cannot be rebuilt counts as stale.
 */
#include "repo/diff/shown_check.h"

#include "repo/diff/diff_collect.h"
#include "repo/diff/diff_digest.h"

namespace selvane {

std::string changed_since_shown(const std::string& path) {
  return "the diff of " + path + " changed since it was shown; nothing was done";
}

Status check_still_shown(git_repository* repo, const std::string& path, const ShownDiff& shown) {
  const std::string changed = changed_since_shown(path);
  git_index* raw = nullptr;
  if (git_repository_index(&raw, repo) != 0) return fail(changed, ErrorKind::Stale);
  IndexPtr index(raw);
  // Built as the snapshot builds it, so that equal content has equal digests.
  DiffPtr diff = shown.staged ? diff_staged(repo, index.get()) : diff_unstaged(repo, index.get(), {&path, 1});
  if (!diff) return fail(changed, ErrorKind::Stale);
  std::string problem;
  const auto parsed = parse_one_file_diff(repo, diff.get(), path, problem);
  if (!problem.empty()) return fail("the diff of " + path + " cannot be read: " + problem);
  if (!parsed) return fail(changed, ErrorKind::Stale);
  // A hunk that no longer exists digests to 0.
  const uint64_t now = shown.hunk ? hunk_digest(parsed->diff, *shown.hunk) : diff_digest(parsed->diff);
  if (now == shown.digest) return {};
  return fail(changed, ErrorKind::Stale);
}

}  // namespace selvane
