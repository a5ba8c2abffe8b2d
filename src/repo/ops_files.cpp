// Whole-file operations: stage, unstage, discard, and the stage/unstage-all pair.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "repo/head_commit.h"
#include "repo/local_ops.h"
#include "repo/repository.h"

namespace selvane {
namespace {

// Returns the repository's index, owned by the IndexPtr.
Result<IndexPtr> open_index(git_repository* repo) {
  git_index* raw = nullptr;
  if (auto ok = git_check(git_repository_index(&raw, repo)); !ok) return std::unexpected(ok.error());
  return IndexPtr(raw);
}

// lstat, not stat: a symbolic link whose target is gone is still a file Git tracks.
bool exists_in_workdir(git_repository* repo, const std::string& path) {
  // A bare repository has no working tree, so nothing exists in it.
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return false;
  struct stat st;
  // Plain concatenation relies on the workdir string ending in '/'.
  return lstat((std::string(workdir) + path).c_str(), &st) == 0;
}

// A single literal path for libgit2's pathspec arguments.
struct OnePath {
  // `ptr` points into `p`'s buffer, so `p` must outlive this object and stay unchanged; `array`
  // points at the member `ptr`, so a copy would still point at the original.
  explicit OnePath(const std::string& p) : ptr(const_cast<char*>(p.c_str())), array{&ptr, 1} {}
  char* ptr;
  git_strarray array;
};

}  // namespace

// A path present in the working tree is added; an absent one is removed from the index, which
// stages its deletion.
Status stage_path(const std::string& root, const std::string& path) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  auto index = open_index(repo->get());
  if (!index) return std::unexpected(index.error());
  if (exists_in_workdir(repo->get(), path)) {
    if (auto ok = git_check(git_index_add_bypath(index->get(), path.c_str()), "git add " + path); !ok) return ok;
  } else {
    if (auto ok = git_check(git_index_remove_bypath(index->get(), path.c_str()), "git add (deletion) " + path); !ok)
      return ok;
  }
  return git_check(git_index_write(index->get()));
}

Status unstage_path(const std::string& root, const std::string& path) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  // With a HEAD commit, the entry is reset to HEAD's version, like `git reset HEAD -- path`; the
  // working tree is untouched.
  if (ObjectPtr head = head_commit(repo->get())) {
    OnePath one(path);
    return git_check(git_reset_default(repo->get(), head.get(), &one.array), "git reset HEAD -- " + path);
  }
  auto index = open_index(repo->get());
  if (!index) return std::unexpected(index.error());
  // The result is ignored, so a path never added to the index is not an error; only writing the
  // index can fail here.
  git_index_remove_bypath(index->get(), path.c_str());  // a path never added is fine
  return git_check(git_index_write(index->get()));
}

// The "*" pathspec matches every path: add_all brings in new and modified files, and update_all
// also drops entries whose files are gone.
Status stage_all(const std::string& root) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  auto index = open_index(repo->get());
  if (!index) return std::unexpected(index.error());
  const std::string star = "*";
  OnePath all(star);
  if (auto ok = git_check(git_index_add_all(index->get(), &all.array, GIT_INDEX_ADD_DEFAULT, nullptr, nullptr)); !ok)
    return ok;
  if (auto ok = git_check(git_index_update_all(index->get(), &all.array, nullptr, nullptr)); !ok) return ok;
  return git_check(git_index_write(index->get()));
}

Status unstage_all(const std::string& root) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  // A mixed reset sets the index to HEAD and leaves the working tree alone. With no HEAD commit,
  // the index is cleared instead, unstaging every added file.
  if (ObjectPtr head = head_commit(repo->get()))
    return git_check(git_reset(repo->get(), head.get(), GIT_RESET_MIXED, nullptr), "git reset HEAD");
  auto index = open_index(repo->get());
  if (!index) return std::unexpected(index.error());
  if (auto ok = git_check(git_index_clear(index->get())); !ok) return ok;
  return git_check(git_index_write(index->get()));
}

Status discard_path(const std::string& root, const std::string& path) {
  auto repo = open_repository(root);
  if (!repo) return std::unexpected(repo.error());
  unsigned int flags = 0;
  // If the status cannot be read, the path falls through to restore from the index.
  const bool have_status = git_status_file(&flags, repo->get(), path.c_str()) == 0;
  // Only a file that is new in the working tree and absent from the index is deleted; a newly
  // staged file is restored from the index instead.
  if (have_status && (flags & GIT_STATUS_WT_NEW) && !(flags & GIT_STATUS_INDEX_NEW)) {
    // A file that is already gone counts as discarded.
    if (!exists_in_workdir(repo->get(), path)) return {};
    const std::string full = std::string(git_repository_workdir(repo->get())) + path;
    // unlink removes a single file or link; on failure errno's text becomes the error.
    if (::unlink(full.c_str()) != 0)
      return std::unexpected(OpError(std::strerror(errno)).wrap("remove untracked " + path));
    return {};
  }
  git_checkout_options opts;
  git_checkout_options_init(&opts, GIT_CHECKOUT_OPTIONS_VERSION);
  // Literal path: a name holding "*" or "[" must not restore other files.
  opts.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
  // `one` must stay alive until git_checkout_index returns, since opts.paths points into it.
  OnePath one(path);
  opts.paths = one.array;
  // A null index means the repository's own index, so staged content is kept and only unstaged
  // changes are overwritten.
  return git_check(git_checkout_index(repo->get(), nullptr, &opts), "git restore " + path);
}

}  // namespace selvane
