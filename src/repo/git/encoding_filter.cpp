// The libgit2 side of `working-tree-encoding`: which files it takes and in
// which mood (check), and the conversion of each on its stream's close.
#include "repo/git/encoding_filter.h"

#include <git2.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "repo/git/git_handles.h"
#include "repo/git/planned_filter.h"
#include "repo/git/worktree_encoding.h"

namespace selvane {

namespace {

// What check decided for one file.
struct Plan {
  std::string encoding;
  bool to_worktree = false;
  encoding::Use use = encoding::Use::Read;
  std::string roundtrip_list;  // core.checkRoundtripEncoding, for a write
};

// libgit2 allows "unsafe" conversions exactly where git reads without
// writing an object (status and diffs hash and load files that way), which is
// where git reports a bad file and goes on with its raw bytes instead of dying.
encoding::Use use_of(const git_filter_source* src) {
  return (git_filter_source_flags(src) & GIT_FILTER_ALLOW_UNSAFE) != 0 ? encoding::Use::Read : encoding::Use::Write;
}

std::string roundtrip_list(git_repository* repo) {
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) != 0) {
    git_error_clear();
    return encoding::kDefaultRoundtripList;
  }
  ConfigPtr config(raw);
  GitBuf value;
  if (git_config_get_string_buf(&value.buf, config.get(), "core.checkRoundtripEncoding") != 0) {
    git_error_clear();
    return encoding::kDefaultRoundtripList;
  }
  return value.str();
}

// An empty file is never converted, and taking it here matters: libgit2 1.5
// frees the buffer of a working file that filters turned into nothing, which
// for an empty result is its static empty string, so the diff of an emptied
// file would abort the process. Every libgit2 read towards the index that
// names a path reads that path's working file.
bool empty_working_file(const git_filter_source* src) {
  git_repository* repo = git_filter_source_repo(src);
  const char* workdir = repo != nullptr ? git_repository_workdir(repo) : nullptr;
  const char* path = git_filter_source_path(src);
  if (workdir == nullptr || path == nullptr) return false;
  struct stat st {};
  return ::stat((std::string(workdir) + path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// libgit2 calls this only for a file whose attribute is set, and hands over
// its value. git's git_path_check_encoding() decides the same way.
int encoding_check(git_filter*, void** payload, const git_filter_source* src, const char** attr_values) {
  try {
    const char* value = attr_values[0];
    switch (git_attr_value(value)) {
      case GIT_ATTR_VALUE_TRUE:
        // git dies whichever way the file goes, reading or writing.
        git_error_set_str(GIT_ERROR_FILTER, "true/false are no valid working-tree-encodings");
        return -1;
      case GIT_ATTR_VALUE_STRING: break;
      default: return GIT_PASSTHROUGH;  // `-working-tree-encoding` asks for nothing
    }
    if (*value == '\0' || encoding::names_utf8(value)) return GIT_PASSTHROUGH;
    const bool to_worktree = git_filter_source_mode(src) == GIT_FILTER_TO_WORKTREE;
    if (!to_worktree && empty_working_file(src)) return GIT_PASSTHROUGH;
    auto plan = std::make_unique<Plan>();
    plan->encoding = value;
    plan->to_worktree = to_worktree;
    plan->use = plan->to_worktree ? encoding::Use::Read : use_of(src);
    if (plan->use == encoding::Use::Write) {
      git_repository* repo = git_filter_source_repo(src);
      plan->roundtrip_list = repo != nullptr ? roundtrip_list(repo) : encoding::kDefaultRoundtripList;
    }
    *payload = plan.release();
    return 0;
  } catch (const std::exception& e) {
    git_error_set_str(GIT_ERROR_FILTER, e.what());
    return -1;
  }
}

std::expected<std::string, std::string> convert(const Plan& plan, const std::string& path, std::string input) {
  encoding::Outcome out = plan.to_worktree
                              ? encoding::to_worktree(path, plan.encoding, std::move(input))
                              : encoding::to_git(path, plan.encoding, std::move(input), plan.use, plan.roundtrip_list);
  // What git writes on its standard error as it goes on, or before it stops.
  if (!out.told.empty()) std::fwrite(out.told.data(), 1, out.told.size(), stderr);
  if (out.refused) return std::unexpected(std::move(*out.refused));
  return std::move(out.bytes);
}

}  // namespace

bool register_encoding_filter() {
  return filter::register_planned_filter<Plan, convert>("selvane_encoding", kEncodingFilterPriority,
                                                        "working-tree-encoding", encoding_check);
}

}  // namespace selvane
