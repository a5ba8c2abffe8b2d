#include "repo/git/racy_index.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "repo/git/git_handles.h"
#include "repo/git/repository.h"

namespace selvane {
namespace {

// The entry and the file agree to the second on time and exactly on size, so
// git trusts the entry; yet they differ below the second, so the file may
// have changed after the entry was taken.
bool only_nanoseconds_differ(const git_index_entry* e, const struct stat& st) {
  if (static_cast<uint32_t>(st.st_size) != e->file_size) return false;
  if (static_cast<int32_t>(st.st_mtim.tv_sec) != e->mtime.seconds) return false;
  return static_cast<uint32_t>(st.st_mtim.tv_nsec) != e->mtime.nanoseconds ||
         static_cast<uint32_t>(st.st_ctim.tv_nsec) != e->ctime.nanoseconds ||
         static_cast<int32_t>(st.st_ctim.tv_sec) != e->ctime.seconds;
}

}  // namespace

Status keep_racy_changes_visible(git_repository* repo) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return {};
  git_index* raw = nullptr;
  if (auto ok = git_check(git_repository_index(&raw, repo)); !ok) return ok;
  IndexPtr index(raw);
  if (auto ok = git_check(git_index_read(index.get(), /*force=*/1)); !ok) return ok;

  std::vector<std::string> suspects;
  for (size_t i = 0; i < git_index_entrycount(index.get()); ++i) {
    const git_index_entry* e = git_index_get_byindex(index.get(), i);
    if (e == nullptr || e->mode == GIT_FILEMODE_COMMIT || git_index_entry_stage(e) != 0) continue;
    struct stat st;
    if (::lstat((std::string(workdir) + e->path).c_str(), &st) == 0 && only_nanoseconds_differ(e, st))
      suspects.emplace_back(e->path);
  }
  if (suspects.empty()) return {};

  std::vector<char*> paths;
  for (auto& p : suspects) paths.push_back(p.data());
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.flags = GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  opts.pathspec = {paths.data(), paths.size()};
  git_diff* diff_raw = nullptr;
  if (auto ok = git_check(git_diff_index_to_workdir(&diff_raw, repo, index.get(), &opts)); !ok) return ok;
  DiffPtr diff(diff_raw);
  bool smudged = false;
  for (size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
    const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
    if (d->status != GIT_DELTA_MODIFIED) continue;
    const git_index_entry* e = git_index_get_bypath(index.get(), d->old_file.path, 0);
    if (e == nullptr) continue;
    git_index_entry copy = *e;
    copy.file_size = 0;  // as git marks it: no size matches, so the content is compared
    if (auto ok = git_check(git_index_add(index.get(), &copy)); !ok) return ok;
    smudged = true;
  }
  return smudged ? git_check(git_index_write(index.get())) : Status{};
}

}  // namespace selvane
