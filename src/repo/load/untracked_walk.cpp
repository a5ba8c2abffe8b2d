#include "repo/load/untracked_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "repo/git/git_handles.h"
#include "repo/load/ignore_rules.h"
#include "repo/load/nested_repository.h"
#include "repo/git/repository.h"
#include "repo/git/small_file.h"

namespace selvane {
namespace {

struct Tracked {
  std::string_view path;  // the index's own bytes, alive while the index is
  bool gitlink;           // a submodule: the folder is tracked as one entry
};
using TrackedSpan = std::span<const Tracked>;

std::vector<Tracked> tracked_paths(git_index* index) {
  std::vector<Tracked> out;
  const size_t count = git_index_entrycount(index);
  out.reserve(count);
  for (size_t i = 0; i < count; ++i)
    if (const git_index_entry* e = git_index_get_byindex(index, i))
      out.push_back({e->path, (e->mode & 0170000) == GIT_FILEMODE_COMMIT});
  const auto by_path = [](const Tracked& a, const Tracked& b) { return a.path < b.path; };
  if (!std::is_sorted(out.begin(), out.end(), by_path)) std::sort(out.begin(), out.end(), by_path);
  return out;
}

TrackedSpan::iterator first_not_below(TrackedSpan tracked, std::string_view key) {
  return std::lower_bound(tracked.begin(), tracked.end(), key,
                          [](const Tracked& t, std::string_view k) { return t.path < k; });
}

// The entries below `folder`, which ends in '/': one run of the sorted list,
// ending before the first path past `folder` with its slash raised to '0'.
TrackedSpan below(TrackedSpan tracked, const std::string& folder) {
  if (tracked.empty()) return tracked;
  const auto from = first_not_below(tracked, folder);
  std::string past = folder;
  past.back() = '/' + 1;
  const auto to = first_not_below(TrackedSpan(from, tracked.end()), past);
  return TrackedSpan(from, to);
}

const Tracked* exact(TrackedSpan tracked, std::string_view path) {
  const auto it = first_not_below(tracked, path);
  return it != tracked.end() && it->path == path ? &*it : nullptr;
}

// The whole of an ignore file; nothing when it is missing or is not a
// regular file. Ignore files inside the tree are not followed through a
// symbolic link, as git does not. git reads one of any size; past this cap
// it would only be a way to make the load take all memory.
std::optional<std::string> read_text(int dir_fd, const std::string& path, LinkAtPath link) {
  auto text = read_small_file_at(dir_fd, path, size_t{100} << 20, link);
  return text ? std::optional(std::move(*text)) : std::nullopt;
}

// core.excludesFile, or where git looks when it is not set.
std::string user_excludes_file(git_repository* repo) {
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) == 0) {
    ConfigPtr config(raw);
    GitBuf path;
    if (git_config_get_path(&path.buf, config.get(), "core.excludesfile") == 0) return path.str();
  }
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/git/ignore";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/git/ignore";
  return {};
}

std::string_view name_of(std::string_view path) { return path.substr(path.rfind('/') + 1); }

struct Entry {
  std::string key;  // the name, with a '/' after a folder's
  bool folder;
};

// A folder's files, symbolic links and folders, sorted so that a depth-first
// walk meets paths in byte order. Other kinds (sockets, pipes) are not
// content git can track. `folder` is relative to the top of the tree, open
// as `top_fd`, and ends in '/' ("" for the top); when the folder cannot be
// opened, `failure` gets errno.
std::vector<Entry> read_folder(int top_fd, const std::string& folder, int& failure) {
  std::vector<Entry> out;
  failure = 0;
  // git opens "folder/" from the top of the tree, so that is where a path
  // too long for the system stops it; the open below has no trailing slash
  // (see below) and would take one more byte.
  if (folder.size() >= PATH_MAX) {
    failure = ENAMETOOLONG;
    return out;
  }
  // Not through a symbolic link: one put in place of a folder after it was
  // listed would lead the walk out of the tree, or round in a loop. Without
  // the folder's trailing slash, which would have the open follow a link.
  const std::string path = folder.empty() ? "." : folder.substr(0, folder.size() - 1);
  const int fd = ::openat(top_fd, path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    failure = errno;
    return out;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return out;
  }
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    if (name == "." || name == ".." || name == ".git") continue;
    unsigned char type = d->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
    }
    if (type == DT_DIR)
      out.push_back({std::string(name) + "/", true});
    else if (type == DT_REG || type == DT_LNK)
      out.push_back({std::string(name), false});
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return out;
}

class Walk {
 public:
  // `top_fd`: the top of the tree, open; the walk closes it.
  Walk(int top_fd, std::vector<IgnoreList> lists) : top_fd_(top_fd), lists_(std::move(lists)) {}
  ~Walk() {
    if (top_fd_ >= 0) ::close(top_fd_);
  }
  Walk(Walk&& other) noexcept
      : found(std::move(other.found)),
        unopened(std::move(other.unopened)),
        top_fd_(std::exchange(other.top_fd_, -1)),
        lists_(std::move(other.lists_)) {}
  Walk& operator=(Walk&&) = delete;

  // `folder` is "" for the top or a path ending in '/'; `tracked` the index
  // entries below it; `ignored` whether it is itself ignored (it is walked
  // only for being tracked, and nothing untracked below it is listed).
  void walk(const std::string& folder, TrackedSpan tracked, bool ignored) {
    const bool own_list = !ignored && push_ignore_file(folder);
    int failure = 0;
    auto entries = read_folder(top_fd_, folder, failure);
    // As git says it, once per folder; a folder that went away meanwhile is
    // no news.
    if (failure != 0 && failure != ENOENT)
      unopened.push_back("could not open directory '" + folder + "': " + std::strerror(failure));
    for (auto& entry : entries) {
      std::string path = folder + entry.key;
      if (entry.folder) {
        const std::string_view bare(path.data(), path.size() - 1);
        const Tracked* same = exact(tracked, bare);
        if (same != nullptr && same->gitlink) continue;
        const TrackedSpan inside = below(tracked, path);
        const bool folder_ignored = ignored || is_ignored(bare, true);
        if (!inside.empty())
          walk(path, inside, folder_ignored);
        else if (folder_ignored)
          continue;
        else if (holds_repository(path))
          found.push_back(std::move(path));
        else
          walk(path, {}, false);
      } else if ((tracked.empty() || exact(tracked, path) == nullptr) && !ignored && !is_ignored(path, false)) {
        found.push_back(std::move(path));
      }
    }
    if (own_list) lists_.pop_back();
  }

  // Whether the walk from the top would list `path` (a nested repository
  // with its trailing '/'), without walking anything else: each folder on
  // the way is judged as the walk would judge it on entering. The top
  // folder's ignore file must be pushed already.
  bool would_list(const std::string& path, TrackedSpan tracked) {
    const bool folder = path.ends_with('/');
    const std::string_view bare(path.data(), path.size() - (folder ? 1 : 0));
    struct stat st {};
    if (bare.empty() || ::fstatat(top_fd_, std::string(bare).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (folder ? !(S_ISDIR(st.st_mode) && holds_repository(path)) : !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      return false;
    if (exact(tracked, bare) != nullptr) return false;
    const size_t depth = lists_.size();
    bool listed = true;
    for (size_t slash = bare.find('/'); listed && slash != std::string_view::npos; slash = bare.find('/', slash + 1)) {
      const std::string above(bare.substr(0, slash + 1));
      const std::string_view above_bare(above.data(), slash);
      const Tracked* same = exact(tracked, above_bare);
      listed = !name_of(above_bare).empty() && name_of(above_bare) != ".git" && !(same && same->gitlink) &&
               !is_ignored(above_bare, true) && !(below(tracked, above).empty() && holds_repository(above));
      if (listed) push_ignore_file(above);
    }
    listed = listed && name_of(bare) != ".git" && !is_ignored(bare, folder);
    lists_.erase(lists_.begin() + static_cast<std::ptrdiff_t>(depth), lists_.end());
    return listed;
  }

  // Reads `folder`'s own ignore file, if it has patterns, as the deepest list.
  bool push_ignore_file(const std::string& folder) {
    auto text = read_text(top_fd_, folder + ".gitignore", LinkAtPath::Refuse);
    if (!text) return false;
    IgnoreList list(*text, folder);
    if (list.empty()) return false;
    lists_.push_back(std::move(list));
    return true;
  }

  std::vector<std::string> found;
  // The folders that could not be opened, as git warns of each.
  std::vector<std::string> unopened;

 private:
  // The deepest list that has a matching pattern decides. `path` has no
  // trailing '/'.
  bool is_ignored(std::string_view path, bool is_folder) const {
    const std::string_view name = name_of(path);
    for (auto it = lists_.rbegin(); it != lists_.rend(); ++it)
      if (auto verdict = it->verdict(path, name, is_folder)) return *verdict;
    return false;
  }

  // A repository of its own inside the tree is listed as one entry, not walked.
  bool holds_repository(const std::string& folder) const { return selvane::holds_repository(top_fd_, folder); }

  int top_fd_;
  std::vector<IgnoreList> lists_;  // the user's, info/exclude, then one per folder down to the current one
};

// What both kinds of read need: the index's paths and the ignore files
// outside the tree, read once.
struct WalkStart {
  IndexPtr index;
  std::vector<Tracked> tracked;
  std::optional<Walk> walk;
};

std::optional<WalkStart> start_walk(git_repository* repo) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr || ignores_case(repo)) return std::nullopt;
  git_index* raw = nullptr;
  if (git_repository_index(&raw, repo) != 0) return std::nullopt;
  WalkStart start{IndexPtr(raw), {}, {}};
  if (git_index_read(start.index.get(), 0) != 0) return std::nullopt;
  start.tracked = tracked_paths(start.index.get());
  std::vector<IgnoreList> lists;
  for (const std::string& file :
       {user_excludes_file(repo), std::string(git_repository_commondir(repo)) + "info/exclude"})
    if (auto text = file.empty() ? std::nullopt : read_text(AT_FDCWD, file, LinkAtPath::Follow))
      lists.emplace_back(*text, "");
  const int top_fd = ::open(workdir, O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (top_fd < 0) return std::nullopt;
  start.walk.emplace(top_fd, std::move(lists));
  return start;
}

}  // namespace

std::optional<std::vector<std::string>> list_untracked(git_repository* repo, std::string* warning) {
  auto start = start_walk(repo);
  if (!start) return std::nullopt;
  start->walk->walk("", start->tracked, false);
  const auto& unopened = start->walk->unopened;
  if (warning != nullptr && !unopened.empty()) {
    *warning = unopened.front();
    if (unopened.size() > 1) *warning += " (and " + std::to_string(unopened.size() - 1) + " more)";
  }
  return std::move(start->walk->found);
}

std::optional<std::vector<std::string>> untracked_among(git_repository* repo, std::span<const std::string> paths) {
  auto start = start_walk(repo);
  if (!start) return std::nullopt;
  start->walk->push_ignore_file("");
  std::vector<std::string> out;
  for (const auto& p : paths)
    if (start->walk->would_list(p, start->tracked)) out.push_back(p);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace selvane
