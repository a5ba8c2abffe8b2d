#include "repo/diff/delta_patch.h"

#include <git2/sys/filter.h>

#include <string>

namespace selvane {
namespace {

// An empty side with filters. A side read from the index or a tree has its
// blob's id (a size of 0 there may only mean "not known yet"); one read from
// the working tree has none yet, or the empty blob's once hashed. Taking an
// empty blob's side this way too changes nothing: it is empty either way.
bool empty_filtered_worktree_side(git_repository* repo, const git_diff_file& side) {
  static const git_oid kEmptyBlob = [] {
    git_oid id;
    git_oid_fromstr(&id, "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
    return id;
  }();
  if (side.path == nullptr || side.size != 0) return false;
  if (!git_oid_is_zero(&side.id) && !git_oid_equal(&side.id, &kEmptyBlob)) return false;
  if (side.mode != GIT_FILEMODE_BLOB && side.mode != GIT_FILEMODE_BLOB_EXECUTABLE) return false;
  git_filter_list* filters = nullptr;
  if (git_filter_list_load(&filters, repo, nullptr, side.path, GIT_FILTER_TO_ODB, GIT_FILTER_DEFAULT) != 0) {
    git_error_clear();
    return false;
  }
  const bool any = filters != nullptr && git_filter_list_length(filters) > 0;
  git_filter_list_free(filters);
  return any;
}

// The content of a side: empty for the empty working file, else its blob
// (none for the missing side of an added or deleted file).
int side_content(std::string& out, git_repository* repo, const git_diff_file& side, bool empty) {
  out.clear();
  if (empty || git_oid_is_zero(&side.id) || side.mode == 0) return 0;
  git_blob* raw = nullptr;
  if (int rc = git_blob_lookup(&raw, repo, &side.id); rc != 0) return rc;
  BlobPtr blob(raw);
  out.assign(static_cast<const char*>(git_blob_rawcontent(blob.get())), git_blob_rawsize(blob.get()));
  return 0;
}

}  // namespace

bool reads_empty_filtered_file(git_repository* repo, const git_diff_delta* d) {
  if (d == nullptr || d->status == GIT_DELTA_UNMODIFIED) return false;
  return (d->status != GIT_DELTA_DELETED && empty_filtered_worktree_side(repo, d->new_file)) ||
         (d->status != GIT_DELTA_ADDED && d->status != GIT_DELTA_UNTRACKED &&
          empty_filtered_worktree_side(repo, d->old_file));
}

int delta_patch(DeltaPatch& out, git_repository* repo, git_diff* diff, size_t index) {
  out = DeltaPatch{};
  const git_diff_delta* d = git_diff_get_delta(diff, index);
  git_patch* raw = nullptr;
  if (!reads_empty_filtered_file(repo, d)) {
    const int rc = git_patch_from_diff(&raw, diff, index);
    out.patch_.reset(raw);
    return rc;
  }
  const bool new_empty = d->status != GIT_DELTA_DELETED && empty_filtered_worktree_side(repo, d->new_file);
  std::string old_text, new_text;
  if (int rc = side_content(old_text, repo, d->old_file, !new_empty); rc != 0) return rc;
  if (int rc = side_content(new_text, repo, d->new_file, new_empty); rc != 0) return rc;
  out.old_text_ = std::make_unique<const std::string>(std::move(old_text));
  out.new_text_ = std::make_unique<const std::string>(std::move(new_text));
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  const int rc = git_patch_from_buffers(&raw, out.old_text_->data(), out.old_text_->size(), d->old_file.path,
                                        out.new_text_->data(), out.new_text_->size(), d->new_file.path, &opts);
  out.patch_.reset(raw);
  return rc;
}

}  // namespace selvane
