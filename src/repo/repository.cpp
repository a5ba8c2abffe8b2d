#include "repo/repository.h"

namespace selvane {

Result<RepoPtr> open_repository(const std::string& root) {
  ensure_libgit2();
  const std::string context = "no git repository at or above " + root;
  GitBuf found;
  if (int rc = git_repository_discover(&found.buf, root.c_str(), /*across_fs=*/1, /*ceiling_dirs=*/nullptr); rc < 0)
    return std::unexpected(OpError::from_git(rc).wrap(context));
  git_repository* repo = nullptr;
  if (int rc = git_repository_open(&repo, found.buf.ptr); rc < 0)
    return std::unexpected(OpError::from_git(rc).wrap(context));
  return RepoPtr(repo);
}

std::optional<std::string> working_tree_root(const std::string& path) {
  auto repo = open_repository(path);
  if (!repo) return std::nullopt;
  const char* workdir = git_repository_workdir(repo->get());
  if (workdir == nullptr) return std::nullopt;
  return std::string(workdir);
}

}  // namespace selvane
