/*
 * Turns the repository's index into the tree a new commit will point to. It refuses while the
 * index holds conflict entries, and the refusal names them through conflicted_paths. That function
 * walks the conflict entries and joins one path per conflicted file.
 */
#include "repo/ops/commit_tree.h"

#include "repo/git/repository.h"
#include "repo/text.h"

namespace selvane {

std::string conflicted_paths(git_index* index) {
  std::string paths;
  git_index_conflict_iterator* raw = nullptr;
  // If the iterator cannot be made, the result is empty, so the refusal then ends after its colon
  // with no names.
  if (git_index_conflict_iterator_new(&raw, index) != 0) return paths;
  std::unique_ptr<git_index_conflict_iterator, decltype(&git_index_conflict_iterator_free)> it(
      raw, git_index_conflict_iterator_free);
  const git_index_entry *ancestor, *ours, *theirs;
  while (git_index_conflict_next(&ancestor, &ours, &theirs, it.get()) == 0) {
    // A conflicted file can lack any one of its three stages (a file added on both sides has no
    // ancestor). The first stage present supplies the path, which all stages share.
    const git_index_entry* any = ours ? ours : theirs ? theirs : ancestor;
    if (any == nullptr) continue;
    if (!paths.empty()) paths += ", ";
    paths += lossy_utf8(any->path);
  }
  return paths;
}

Result<TreePtr> index_tree_for_commit(git_repository* repo) {
  git_index* index_raw = nullptr;
  if (auto ok = git_check(git_repository_index(&index_raw, repo)); !ok) return std::unexpected(ok.error());
  IndexPtr index(index_raw);
  if (git_index_has_conflicts(index.get()))
    return fail("committing is not possible because you have unmerged files: " + conflicted_paths(index.get()));
  git_oid tree_id;
  // The tree and its subtrees are written to the object database here. It is then looked up again
  // so that the caller gets an owned handle.
  if (auto ok = git_check(git_index_write_tree(&tree_id, index.get()), "write index tree"); !ok)
    return std::unexpected(ok.error());
  git_tree* tree_raw = nullptr;
  if (auto ok = git_check(git_tree_lookup(&tree_raw, repo, &tree_id)); !ok) return std::unexpected(ok.error());
  return TreePtr(tree_raw);
}

}  // namespace selvane
