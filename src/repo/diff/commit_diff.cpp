/*
 * Lists what a commit changed and gives one file's diff. diff_of_commit diffs the commit's tree
 * against its first parent's, or against no tree for a root commit, and pairs renames;
 * commit_changes turns the deltas into FileChange rows with line counts, and commit_file_diff
 * rebuilds the diff limited to one file's paths and parses it with parse_one_file_diff. Each call
 * opens the repository anew and shares nothing with the others.
 */
#include "repo/diff/commit_diff.h"

#include "repo/diff/diff_bounds.h"
#include "repo/diff/diff_collect.h"
#include "repo/git/repository.h"

namespace selvane {
namespace {

// The commit's tree against its first parent's, limited to `paths` when given.
Result<DiffPtr> diff_of_commit(git_repository* repo, const std::string& id, std::span<const std::string> paths) {
  git_oid oid;
  // Only a full hex id is accepted; an abbreviated one fails here before any lookup.
  if (id.size() != GIT_OID_HEXSZ || git_oid_fromstr(&oid, id.c_str()) != 0) return fail("not a commit id: " + id);
  git_commit* commit_raw = nullptr;
  if (auto ok = git_check(git_commit_lookup(&commit_raw, repo, &oid), "no commit " + id); !ok)
    return std::unexpected(ok.error());
  CommitPtr commit(commit_raw);
  git_tree* tree_raw = nullptr;
  if (auto ok = git_check(git_commit_tree(&tree_raw, commit.get()), "tree of " + id); !ok)
    return std::unexpected(ok.error());
  TreePtr tree(tree_raw);
  // Stays null for a root commit, and a null old tree makes every file come out added.
  TreePtr parent_tree;
  if (git_commit_parentcount(commit.get()) > 0) {
    git_commit* parent_raw = nullptr;
    if (auto ok = git_check(git_commit_parent(&parent_raw, commit.get(), 0), "first parent of " + id); !ok)
      return std::unexpected(ok.error());
    CommitPtr parent(parent_raw);
    git_tree* parent_tree_raw = nullptr;
    if (auto ok = git_check(git_commit_tree(&parent_tree_raw, parent.get()), "tree of the first parent of " + id); !ok)
      return std::unexpected(ok.error());
    parent_tree.reset(parent_tree_raw);
  }

  git_diff_options opts = shown_diff_options();
  PathLimit limit(paths);
  // The limit keeps pointers into `paths`, which live until this function returns, past the diff
  // call.
  limit.apply(opts);
  git_diff* raw = nullptr;
  if (auto ok = git_check(git_diff_tree_to_tree(&raw, repo, parent_tree.get(), tree.get(), &opts), "diff of " + id);
      !ok)
    return std::unexpected(ok.error());
  DiffPtr diff(raw);
  // `git show` pairs renames (-M, half the content alike) and looks at up to
  // 1000 candidates, as diff.renameLimit does by default.
  git_diff_find_options find;
  git_diff_find_options_init(&find, GIT_DIFF_FIND_OPTIONS_VERSION);
  find.flags = GIT_DIFF_FIND_RENAMES;
  find.rename_limit = 1000;
  if (auto ok = git_check(git_diff_find_similar(diff.get(), &find), "find renames in " + id); !ok)
    return std::unexpected(ok.error());
  return diff;
}

// Every other status, a copy or a type change included, is listed as Modified.
ChangeKind kind_of(git_delta_t status) {
  switch (status) {
    case GIT_DELTA_ADDED: return ChangeKind::Added;
    case GIT_DELTA_DELETED: return ChangeKind::Deleted;
    case GIT_DELTA_RENAMED: return ChangeKind::Renamed;
    default: return ChangeKind::Modified;
  }
}

}  // namespace

Result<CommitChanges> commit_changes(const std::string& root, const std::string& id) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  auto diff = diff_of_commit(repo->get(), id, {});
  if (!diff) return std::unexpected(diff.error());
  CommitChanges out;
  const size_t n = git_diff_num_deltas(diff->get());
  for (size_t i = 0; i < n; ++i) {
    // Checked before reading the delta: with 1500 deltas, 1000 rows are listed and, at i = 1000,
    // more becomes 500.
    if (out.files.size() == kListedCommitFiles) {
      out.more = n - i;
      break;
    }
    const git_diff_delta* d = git_diff_get_delta(diff->get(), i);
    FileChange c;
    // The bytes git stores, as in the change lists: the file's diff is read by them.
    const char* path = d->new_file.path ? d->new_file.path : d->old_file.path;
    c.path = path ? path : "";
    if (d->status == GIT_DELTA_RENAMED && d->old_file.path) c.old_path = d->old_file.path;
    c.area = ChangeArea::Staged;
    c.kind = kind_of(d->status);
    // Counted from the patch, each bounded like the diffs of the working tree.
    git_patch* patch_raw = nullptr;
    // A patch that cannot be made, or stats that cannot be read, leave the counts at their
    // defaults; the row is still listed.
    if (git_patch_from_diff(&patch_raw, diff->get(), i) == 0 && patch_raw != nullptr) {
      PatchPtr patch(patch_raw);
      size_t context = 0, added = 0, removed = 0;
      if (git_patch_line_stats(&context, &added, &removed, patch.get()) == 0) {
        c.added = static_cast<uint32_t>(added);
        c.removed = static_cast<uint32_t>(removed);
      }
    }
    out.files.push_back(std::move(c));
  }
  return out;
}

Result<FileDiff> commit_file_diff(const std::string& root, const std::string& id, const FileChange& file) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  // Both sides of a rename, so that the pair is found again.
  std::vector<std::string> paths{file.path};
  if (file.old_path) paths.push_back(*file.old_path);
  auto diff = diff_of_commit(repo->get(), id, paths);
  if (!diff) return std::unexpected(diff.error());
  std::string problem;
  auto parsed = parse_one_file_diff(repo->get(), diff->get(), file.path, problem);
  // A problem (a damaged object or a failed filter) wins over any result and names the commit by
  // its first 7 characters.
  if (!problem.empty()) return fail(file.path + " in " + id.substr(0, 7) + ": " + problem);
  if (parsed) return std::move(parsed->diff);
  // No delta of the limited diff carries this path.
  return fail(file.path + " is not changed in " + id.substr(0, 7));
}

}  // namespace selvane
