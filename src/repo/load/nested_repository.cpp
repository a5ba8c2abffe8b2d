#include "repo/load/nested_repository.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string_view>

#include "repo/git/small_file.h"

namespace selvane {
namespace {

// git reads a gitfile only up to this size, and HEAD's first 255 bytes.
constexpr size_t kLargestGitFile = size_t{1} << 20;
constexpr size_t kHeadPrefix = 255;

bool is_hex_id(std::string_view text) {
  if (text.size() < 40) return false;
  for (size_t i = 0; i < 40; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// As git's validate_headref: a link into refs/, a "ref: refs/…" line or an id.
bool valid_head(int dir_fd, const std::string& path) {
  struct stat st {};
  if (::fstatat(dir_fd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    char target[kHeadPrefix];
    const ssize_t n = ::readlinkat(dir_fd, path.c_str(), target, sizeof target);
    if (n >= 5 && std::string_view(target, size_t(n)).starts_with("refs/")) return true;
  }
  auto fd = ::openat(dir_fd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char buffer[kHeadPrefix];
  ssize_t n;
  do n = ::read(fd, buffer, sizeof buffer);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return false;
  std::string_view head(buffer, size_t(n));
  if (head.starts_with("ref:")) {
    head.remove_prefix(4);
    while (!head.empty() && std::isspace(static_cast<unsigned char>(head.front()))) head.remove_prefix(1);
    return head.starts_with("refs/");
  }
  return is_hex_id(head);
}

bool searchable(int dir_fd, const std::string& path) { return ::faccessat(dir_fd, path.c_str(), X_OK, 0) == 0; }

std::string without_line_ends(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// As git's is_git_directory; `dir` ends in '/'.
bool is_git_directory(int dir_fd, const std::string& dir) {
  if (!valid_head(dir_fd, dir + "HEAD")) return false;
  std::string common = dir;
  auto named = read_small_file_at(dir_fd, dir + "commondir", kLargestGitFile);
  if (named) {
    const std::string target = without_line_ends(std::move(*named));
    common = (target.starts_with('/') ? target : dir + target) + "/";
  } else if (named.error() != SmallFileError::Missing) {
    return false;  // git stops with an error here
  }
  return searchable(dir_fd, common + "objects") && searchable(dir_fd, common + "refs");
}

}  // namespace

bool holds_repository(int dir_fd, const std::string& folder) {
  const std::string dot_git = folder + ".git";
  // As git's read_gitfile_gently: nothing there (or a path too long to
  // look at) is no repository, but a file there that cannot be opened or
  // read counts as one.
  struct stat st {};
  if (::fstatat(dir_fd, dot_git.c_str(), &st, 0) != 0) return false;
  auto gitfile = read_small_file_at(dir_fd, dot_git, kLargestGitFile);
  if (gitfile) {
    if (!gitfile->starts_with("gitdir: ")) return false;
    const std::string target = without_line_ends(gitfile->substr(8));
    if (target.empty()) return false;
    return is_git_directory(dir_fd, (target.starts_with('/') ? target : folder + target) + "/");
  }
  if (gitfile.error() == SmallFileError::Unreadable) return true;
  return gitfile.error() == SmallFileError::NotRegular && is_git_directory(dir_fd, dot_git + "/");
}

}  // namespace selvane
