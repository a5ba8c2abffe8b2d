// What a load cannot read and would otherwise hide: every other step leaves
// its part empty on an error, which for the index and the references draws a
// picture that looks whole and is false (a clean tree; "no commits yet" with
// every file staged as added).
#include "repo/git/git_handles.h"
#include "repo/op_error.h"
#include "repo/load/snapshot_parts.h"

namespace selvane::load {

std::string read_index_problem(git_repository* repo) {
  if (git_repository_is_bare(repo)) return {};
  git_index* raw = nullptr;
  if (int rc = git_repository_index(&raw, repo); rc != 0) return "the index: " + git_error_text(rc);
  IndexPtr index(raw);
  // Forced: the handle may hold a cached index from before the file changed.
  if (int rc = git_index_read(index.get(), 1); rc != 0) return "the index: " + git_error_text(rc);
  return {};
}

std::string read_problems(git_repository* repo) {
  git_reference_iterator* raw = nullptr;
  if (int rc = git_reference_iterator_new(&raw, repo); rc != 0) return "the references: " + git_error_text(rc);
  RefIterPtr it(raw);
  git_reference* ref = nullptr;
  int rc = 0;
  while ((rc = git_reference_next(&ref, it.get())) == 0) git_reference_free(ref);
  if (rc != GIT_ITEROVER) return "the references: " + git_error_text(rc);
  // An unborn branch is a normal state; any other failure to resolve HEAD is not.
  git_reference* head = nullptr;
  rc = git_repository_head(&head, repo);
  git_reference_free(head);
  if (rc != 0 && rc != GIT_EUNBORNBRANCH && rc != GIT_ENOTFOUND) return "HEAD: " + git_error_text(rc);
  return {};
}

}  // namespace selvane::load
