/*
 * Reads the cheap signs of change, the reference digest and the index file's size and modification
 * time, and compares them with a snapshot's.
 */
#include "repo/load/disk_stamp.h"

#include <sys/stat.h>

#include "repo/load/refs_digest.h"
#include "repo/git/repository.h"

namespace selvane {

FileStamp index_stamp(git_repository* repo) {
  const char* git_dir = git_repository_path(repo);
  if (git_dir == nullptr) return {};
  struct stat st {};
  // A missing git folder or index gives the default stamp, which equals a snapshot taken while the
  // index was also missing.
  if (::stat((std::string(git_dir) + "index").c_str(), &st) != 0) return {};
  return {static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, static_cast<int64_t>(st.st_size)};
}

bool moved_on_disk(const std::string& root, const RepoSnapshot& snapshot) {
  auto repo = open_repository(root);
  if (!repo) return true;
  return refs_digest(repo->get()) != snapshot.refs_digest || index_stamp(repo->get()) != snapshot.index_stamp;
}

}  // namespace selvane
