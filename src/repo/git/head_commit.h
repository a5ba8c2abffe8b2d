#pragma once
#include "repo/git/git_handles.h"

namespace selvane {

// The commit HEAD peels to, or null when there is none (unborn branch).
inline ObjectPtr head_commit(git_repository* repo) {
  git_reference* raw = nullptr;
  if (git_repository_head(&raw, repo) != 0) return nullptr;
  RefPtr head(raw);
  git_object* commit = nullptr;
  if (git_reference_peel(&commit, head.get(), GIT_OBJECT_COMMIT) != 0) return nullptr;
  return ObjectPtr(commit);
}

}  // namespace selvane
