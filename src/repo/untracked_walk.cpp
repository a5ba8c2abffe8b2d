#include "repo/untracked_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>

#include "repo/git_handles.h"
#include "repo/ignore_rules.h"
#include "repo/repository.h"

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

// The whole of a small text file; nothing when it is missing or is not a
// regular file. Ignore files inside the tree are not followed through a
// symbolic link, as git does not.
std::optional<std::string> read_text(const std::string& path, bool follow) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    text.emplace();
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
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

struct Entry {
  std::string key;  // the name, with a '/' after a folder's
  bool folder;
};

// A folder's files, symbolic links and folders, sorted so that a depth-first
// walk meets paths in byte order. Other kinds (sockets, pipes) are not
// content git can track.
std::vector<Entry> read_folder(const std::string& path) {
  std::vector<Entry> out;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return out;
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
  Walk(std::string top, std::vector<IgnoreList> lists) : top_(std::move(top)), lists_(std::move(lists)) {}

  // `folder` is "" for the top or a path ending in '/'; `tracked` the index
  // entries below it; `ignored` whether it is itself ignored (it is walked
  // only for being tracked, and nothing untracked below it is listed).
  void walk(const std::string& folder, TrackedSpan tracked, bool ignored) {
    const std::string where = top_ + folder;
    bool own_list = false;
    if (!ignored) {
      if (auto text = read_text(where + ".gitignore", false)) {
        IgnoreList list(*text, folder);
        if (!list.empty()) {
          lists_.push_back(std::move(list));
          own_list = true;
        }
      }
    }
    for (auto& entry : read_folder(where)) {
      std::string path = folder + entry.key;
      if (entry.folder) {
        const std::string_view bare(path.data(), path.size() - 1);
        const Tracked* same = exact(tracked, bare);
        if (same != nullptr && same->gitlink) continue;
        const TrackedSpan inside = below(tracked, path);
        const bool folder_ignored = ignored || is_ignored(bare, entry.key, true);
        if (!inside.empty())
          walk(path, inside, folder_ignored);
        else if (folder_ignored)
          continue;
        else if (holds_repository(path))
          found.push_back(std::move(path));
        else
          walk(path, {}, false);
      } else if ((tracked.empty() || exact(tracked, path) == nullptr) && !ignored &&
                 !is_ignored(path, entry.key, false)) {
        found.push_back(std::move(path));
      }
    }
    if (own_list) lists_.pop_back();
  }

  std::vector<std::string> found;

 private:
  // The deepest list that has a matching pattern decides; `name` may carry
  // a folder's trailing '/', which is not part of it.
  bool is_ignored(std::string_view path, std::string_view name, bool is_folder) const {
    if (is_folder) name.remove_suffix(1);
    for (auto it = lists_.rbegin(); it != lists_.rend(); ++it)
      if (auto verdict = it->verdict(path, name, is_folder)) return *verdict;
    return false;
  }

  // A repository of its own inside the tree is listed as one entry, not walked.
  bool holds_repository(const std::string& folder) const {
    struct stat st {};
    return ::lstat((top_ + folder + ".git").c_str(), &st) == 0;
  }

  std::string top_;
  std::vector<IgnoreList> lists_;  // the user's, info/exclude, then one per folder down to the current one
};

}  // namespace

std::optional<std::vector<std::string>> list_untracked(git_repository* repo) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr || ignores_case(repo)) return std::nullopt;
  git_index* raw = nullptr;
  if (git_repository_index(&raw, repo) != 0) return std::nullopt;
  IndexPtr index(raw);
  if (git_index_read(index.get(), 0) != 0) return std::nullopt;
  const std::vector<Tracked> tracked = tracked_paths(index.get());

  std::vector<IgnoreList> lists;
  for (const std::string& file : {user_excludes_file(repo), std::string(git_repository_commondir(repo)) + "info/exclude"})
    if (auto text = file.empty() ? std::nullopt : read_text(file, true)) lists.emplace_back(*text, "");
  Walk walk(workdir, std::move(lists));
  walk.walk("", tracked, false);
  return std::move(walk.found);
}

}  // namespace selvane
