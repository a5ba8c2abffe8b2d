#include "repo/git/worktree_config.h"

#include <sys/stat.h>

#include <string>

#include "repo/git/git_handles.h"

namespace selvane {
namespace {

std::optional<bool> bool_in(git_config* config, const char* key) {
  int value = 0;
  if (git_config_get_bool(&value, config, key) != 0) {
    git_error_clear();
    return std::nullopt;
  }
  return value != 0;
}

}  // namespace

std::optional<bool> worktree_config_bool(git_repository* repo, const char* key) {
  // The live configuration, not a snapshot: a handle kept across loads must
  // see a setting changed since it was opened.
  git_config* raw = nullptr;
  if (git_repository_config(&raw, repo) != 0) {
    git_error_clear();
    return std::nullopt;
  }
  ConfigPtr config(raw);
  if (bool_in(config.get(), "extensions.worktreeConfig").value_or(false)) {
    const std::string path = std::string(git_repository_path(repo)) + "config.worktree";
    struct stat st {};
    git_config* own = nullptr;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && git_config_open_ondisk(&own, path.c_str()) == 0) {
      ConfigPtr worktree(own);
      if (auto value = bool_in(worktree.get(), key)) return value;
    }
    git_error_clear();
  }
  return bool_in(config.get(), key);
}

}  // namespace selvane
