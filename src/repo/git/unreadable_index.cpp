#include "repo/git/unreadable_index.h"

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "repo/git/index_file.h"
#include "repo/git/worktree_config.h"

namespace selvane {
namespace {

// Whether the git directory holds a shared index (sharedindex.<id>), which a
// split index needs. git keeps one for a while after the index is joined
// again, so this only says the index may be split.
bool has_shared_index(const std::string& git_dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(git_dir.c_str()), ::closedir);
  if (!dir) return false;
  while (const dirent* e = ::readdir(dir.get()))
    if (std::string_view(e->d_name).starts_with("sharedindex.")) return true;
  return false;
}

bool setting(git_repository* repo, const char* key) { return worktree_config_bool(repo, key).value_or(false); }

}  // namespace

std::string unreadable_index_reason(git_repository* repo) {
  if (git_repository_is_bare(repo)) return {};
  if (setting(repo, "core.splitIndex")) return kSplitIndexRefusal;
  // git writes a sparse index only in a cone-mode sparse checkout.
  const bool cone = setting(repo, "core.sparseCheckout") && setting(repo, "core.sparseCheckoutCone");
  if (cone && setting(repo, "index.sparse")) return kSparseIndexRefusal;

  const std::string git_dir = git_repository_path(repo);
  const std::string index = git_dir + "index";
  // A folder entry of a sparse index is skip-worktree, an extended flag,
  // which version 2 cannot hold.
  const bool may_be_sparse = cone && index_file_version(index).value_or(0) >= 3;
  if (!may_be_sparse && !has_shared_index(git_dir)) return {};
  const auto extensions = index_file_extensions(index);
  if (!extensions) return {};
  const auto has = [&](const char* signature) {
    return std::find(extensions->begin(), extensions->end(), signature) != extensions->end();
  };
  if (has("link")) return kSplitIndexRefusal;
  if (has("sdir")) return kSparseIndexRefusal;
  return {};
}

}  // namespace selvane
