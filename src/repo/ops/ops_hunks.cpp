// Single-hunk operations: stage or unstage one hunk into the index, or throw
// one hunk of the working tree away.
#include "repo/diff/delta_patch.h"
#include "repo/diff/diff_collect.h"
#include "repo/diff/shown_check.h"
#include "repo/git/filter_driver.h"
#include "repo/git/racy_index.h"
#include "repo/git/repository.h"
#include "repo/ops/discard_store.h"
#include "repo/ops/local_ops.h"
#include "repo/text.h"

namespace selvane {
namespace {

// Accepts only the file at `path` and, within it, only hunk number `wanted`.
struct HunkFilter {
  const std::string& path;
  size_t wanted;
  size_t offered = 0;
  bool accepted = false;
  // libgit2 applies a deletion whole, without offering its hunk to the filter.
  bool deletion_applied = false;
};

bool delta_is(const git_diff_delta* delta, const std::string& path) {
  const char* p = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
  return p != nullptr && path == p;
}

int filter_delta(const git_diff_delta* delta, void* payload) {
  auto& f = *static_cast<HunkFilter*>(payload);
  if (!delta_is(delta, f.path)) return 1;
  f.deletion_applied |= delta->status == GIT_DELTA_DELETED;
  return 0;
}

int filter_hunk(const git_diff_hunk*, void* payload) {
  auto& f = *static_cast<HunkFilter*>(payload);
  const bool take = f.offered++ == f.wanted;
  f.accepted |= take;
  return take ? 0 : 1;
}

// Hunks the filter would be offered. Checked before applying: libgit2 still
// applies a delta whose hunks were all skipped, and for a deleted file that
// removes it, so an out-of-range number must not reach git_apply. A patch
// that cannot be made (a required filter driver failed on the file) is the
// answer itself, not a file without hunks.
Result<size_t> hunks_for(git_repository* repo, git_diff* diff, const std::string& path) {
  size_t total = 0;
  for (size_t i = 0; i < git_diff_num_deltas(diff); ++i) {
    if (!delta_is(git_diff_get_delta(diff, i), path)) continue;
    DeltaPatch patch;
    if (auto ok = git_check(delta_patch(patch, repo, diff, i), "read the diff of " + path); !ok)
      return std::unexpected(ok.error());
    if (patch.get() == nullptr) continue;
    total += git_patch_num_hunks(patch.get());
  }
  return total;
}

git_diff_options one_path_options(const std::string& path, char*& path_ptr) {
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.context_lines = 3;
  opts.flags = GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  path_ptr = const_cast<char*>(path.c_str());
  opts.pathspec = {&path_ptr, 1};
  return opts;
}

Status apply_one_hunk(git_repository* repo, git_diff* diff, const std::string& path, size_t hunk,
                      git_apply_location_t location, const std::string& failure) {
  const std::string not_found = "hunk " + std::to_string(hunk) + " not found for " + path;
  auto hunks = hunks_for(repo, diff, path);
  if (!hunks) return std::unexpected(hunks.error());
  if (hunk >= *hunks) return fail(not_found);
  // git_apply makes its own patches, and libgit2 cannot make this one.
  for (size_t i = 0; i < git_diff_num_deltas(diff); ++i)
    if (delta_is(git_diff_get_delta(diff, i), path) && reads_empty_filtered_file(repo, git_diff_get_delta(diff, i)))
      return fail(path + " is empty in the working tree: stage or discard the whole file");
  HunkFilter filter{path, hunk};
  git_apply_options opts;
  git_apply_options_init(&opts, GIT_APPLY_OPTIONS_VERSION);
  opts.delta_cb = filter_delta;
  opts.hunk_cb = filter_hunk;
  opts.payload = &filter;
  if (auto ok = git_check(git_apply(repo, diff, location, &opts), failure); !ok) return ok;
  if (!filter.accepted && !filter.deletion_applied) return fail(not_found);
  return {};
}

// The staged diff of a renamed file is shown against the file it came from,
// and its hunks are numbered on that pair. Unstaging one of them reverts it in
// the new name's index entry only, so the rename stays staged: the diff here
// is the index content of `path` back to HEAD's `source`, as one file.
Result<DiffPtr> renamed_unstage_diff(git_repository* repo, const std::string& path, const std::string& source) {
  const std::string context = "diff HEAD..index for unstage";
  TreePtr head = head_tree(repo);
  if (!head) return fail(context);
  git_tree_entry* entry_raw = nullptr;
  if (auto ok = git_check(git_tree_entry_bypath(&entry_raw, head.get(), source.c_str()), context); !ok)
    return std::unexpected(ok.error());
  std::unique_ptr<git_tree_entry, decltype(&git_tree_entry_free)> entry(entry_raw, git_tree_entry_free);
  git_index* index_raw = nullptr;
  if (auto ok = git_check(git_repository_index(&index_raw, repo), context); !ok) return std::unexpected(ok.error());
  IndexPtr index(index_raw);
  const git_index_entry* staged = git_index_get_bypath(index.get(), path.c_str(), 0);
  if (staged == nullptr) return fail(context);
  git_blob* head_raw = nullptr;
  git_blob* staged_raw = nullptr;
  if (auto ok = git_check(git_blob_lookup(&head_raw, repo, git_tree_entry_id(entry.get())), context); !ok)
    return std::unexpected(ok.error());
  BlobPtr head_blob(head_raw);
  if (auto ok = git_check(git_blob_lookup(&staged_raw, repo, &staged->id), context); !ok)
    return std::unexpected(ok.error());
  BlobPtr staged_blob(staged_raw);

  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.context_lines = 3;
  git_patch* patch_raw = nullptr;
  if (auto ok = git_check(
          git_patch_from_blobs(&patch_raw, staged_blob.get(), path.c_str(), head_blob.get(), path.c_str(), &opts),
          context);
      !ok)
    return std::unexpected(ok.error());
  PatchPtr patch(patch_raw);
  GitBuf text;
  if (auto ok = git_check(git_patch_to_buf(&text.buf, patch.get()), context); !ok) return std::unexpected(ok.error());
  git_diff* diff = nullptr;
  if (auto ok = git_check(git_diff_from_buffer(&diff, text.buf.ptr, text.buf.size), context); !ok)
    return std::unexpected(ok.error());
  return DiffPtr(diff);
}

}  // namespace

Status apply_hunk(const std::string& root, const std::string& path, size_t hunk, HunkDirection direction,
                  std::optional<uint64_t> shown) {
  const FilterSession filter_session;
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  git_repository* r = repo->get();
  const bool unstage = direction == HunkDirection::Unstage;
  if (shown)
    if (auto ok = check_still_shown(r, path, {unstage, hunk, *shown}); !ok) return ok;

  if (!unstage) {
    if (auto ok = refuse_beyond_link(r, path); !ok) return ok;
    unsigned int flags = 0;
    if (git_status_file(&flags, r, path.c_str()) == 0 && (flags & GIT_STATUS_WT_NEW)) {
      // An untracked file has no hunks against the index: stage it whole.
      git_index* raw = nullptr;
      if (auto ok = git_check(git_repository_index(&raw, r)); !ok) return ok;
      IndexPtr index(raw);
      if (auto ok = git_check(git_index_add_bypath(index.get(), path.c_str()), "git add " + path); !ok) return ok;
      return after_index_write(r, git_check(git_index_write(index.get())));
    }
  }

  const std::string failure =
      std::string("git apply ") + (unstage ? "(reverse)" : "") + " hunk " + std::to_string(hunk) + " of " + path;
  if (unstage) {
    git_index* index_raw = nullptr;
    if (auto ok = git_check(git_repository_index(&index_raw, r)); !ok) return ok;
    IndexPtr index(index_raw);
    if (auto source = staged_rename_source(r, index.get(), path)) {
      auto diff = renamed_unstage_diff(r, path, *source);
      if (!diff) return std::unexpected(diff.error());
      return after_index_write(r, apply_one_hunk(r, diff->get(), path, hunk, GIT_APPLY_LOCATION_INDEX, failure));
    }
  }

  char* path_ptr = nullptr;
  git_diff_options opts = one_path_options(path, path_ptr);
  git_diff* raw = nullptr;
  if (unstage) {
    opts.flags |= GIT_DIFF_REVERSE;
    TreePtr tree = head_tree(r);
    if (auto ok =
            git_check(git_diff_tree_to_index(&raw, r, tree.get(), nullptr, &opts), "diff HEAD..index for unstage");
        !ok)
      return ok;
  } else {
    opts.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS;
    if (auto ok = git_check(git_diff_index_to_workdir(&raw, r, nullptr, &opts), "diff index..workdir for stage"); !ok)
      return ok;
  }
  DiffPtr diff(raw);
  return after_index_write(r, apply_one_hunk(r, diff.get(), path, hunk, GIT_APPLY_LOCATION_INDEX, failure));
}

Status discard_hunk(const std::string& root, const std::string& path, size_t hunk, std::optional<uint64_t> shown) {
  const FilterSession filter_session;
  auto repo = open_repository_for_change(root);
  if (!repo) return std::unexpected(repo.error());
  if (shown)
    if (auto ok = check_still_shown(repo->get(), path, {false, hunk, *shown}); !ok) return ok;
  if (auto ok = refuse_if_unmerged(repo->get(), path); !ok) return ok;
  if (auto ok = refuse_beyond_link(repo->get(), path); !ok) return ok;
  char* path_ptr = nullptr;
  git_diff_options opts = one_path_options(path, path_ptr);
  opts.flags |= GIT_DIFF_REVERSE;
  git_diff* raw = nullptr;
  if (auto ok =
          git_check(git_diff_index_to_workdir(&raw, repo->get(), nullptr, &opts), "diff index..workdir for discard");
      !ok)
    return ok;
  DiffPtr diff(raw);
  // Asked before saving, so that a hunk that is not there leaves no record.
  auto hunks = hunks_for(repo->get(), diff.get(), path);
  if (!hunks) return std::unexpected(hunks.error());
  if (hunk >= *hunks) return fail("hunk " + std::to_string(hunk) + " not found for " + path);
  const std::string title = "Discard hunk " + std::to_string(hunk + 1) + " of " + path;
  return save_then_discard(repo->get(), title, {path}, [&] {
    return apply_one_hunk(repo->get(), diff.get(), path, hunk, GIT_APPLY_LOCATION_WORKDIR,
                          "git discard hunk " + std::to_string(hunk) + " of " + path);
  });
}

}  // namespace selvane
