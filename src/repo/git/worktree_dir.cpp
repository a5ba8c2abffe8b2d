/*
 * Owns descriptors through UniqueFd and walks a working-tree path one component at a time with
 * openat and O_NOFOLLOW, so no leading folder is entered through a symbolic link.
 * open_parent_folder hands back either the open folder holding the last component or where and why
 * the walk stopped. link_above, in_the_way_above and exists_below_links each run one walk without
 * creating folders and read its stop or leaf.
 */
#include "repo/git/worktree_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace selvane {

// The self check matters: on self-move fd_ would be closed and then taken back, closed, from
// release().
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// O_NOFOLLOW makes openat fail on a link (ELOOP); O_DIRECTORY makes it fail on anything not a
// folder (ENOTDIR).
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Why openat of one component failed, told apart by looking at what is there.
ParentFolder::Stop classify(int dir, const std::string& name) {
  struct stat st;
  // Any lstat failure is reported as Missing.
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ParentFolder::Stop::Missing;
  if (S_ISLNK(st.st_mode)) return ParentFolder::Stop::Link;
  return ParentFolder::Stop::NotFolder;
}

}  // namespace

Result<ParentFolder> open_parent_folder(const std::string& workdir, std::string_view path, MakeFolders make) {
  ParentFolder out;
  // The working tree itself may be reached through a link; only components of `path` are refused.
  UniqueFd at(::open(workdir.c_str(), kFolderFlags & ~O_NOFOLLOW));
  if (!at) return fail("open " + workdir + ": " + std::strerror(errno));
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    // No slash left: the rest is the leaf and the walk reached its folder with no stop.
    if (slash == std::string_view::npos) {
      out.leaf = std::string(path.substr(start));
      out.fd = std::move(at);
      return out;
    }
    const std::string name(path.substr(start, slash - start));
    UniqueFd next(::openat(at.get(), name.c_str(), kFolderFlags));
    // EEXIST is allowed because the folder may appear between the failed open and mkdirat; the
    // second openat still refuses a link put there.
    if (!next && errno == ENOENT && make == MakeFolders::Yes) {
      if (::mkdirat(at.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
        return fail("create folder " + std::string(path.substr(0, slash)) + ": " + std::strerror(errno));
      next = UniqueFd(::openat(at.get(), name.c_str(), kFolderFlags));
    }
    if (!next) {
      const int err = errno;
      // The reason comes from an lstat, not errno: for "a/b/c" with "a/b" a link, stop is Link and
      // stopped_at is "a/b". This is a success with no descriptor.
      if (err == ENOENT || err == ELOOP || err == ENOTDIR) {
        out.stop = classify(at.get(), name);
        out.stopped_at = std::string(path.substr(0, slash));
        return out;
      }
      return fail("open " + std::string(path.substr(0, slash)) + ": " + std::strerror(err));
    }
    at = std::move(next);
    start = slash + 1;
  }
}

std::optional<std::string> link_above(const std::string& workdir, std::string_view path) {
  auto parent = open_parent_folder(workdir, path, MakeFolders::No);
  // A walk that failed outright reports no link.
  if (parent && parent->stop == ParentFolder::Stop::Link) return parent->stopped_at;
  return std::nullopt;
}

std::optional<std::string> in_the_way_above(const std::string& workdir, std::string_view path) {
  auto parent = open_parent_folder(workdir, path, MakeFolders::No);
  if (parent && (parent->stop == ParentFolder::Stop::Link || parent->stop == ParentFolder::Stop::NotFolder))
    return parent->stopped_at;
  return std::nullopt;
}

bool exists_below_links(const std::string& workdir, std::string_view path) {
  auto parent = open_parent_folder(workdir, path, MakeFolders::No);
  // A stopped walk leaves no descriptor, so nothing is there as far as git sees.
  if (!parent || !parent->fd) return false;
  struct stat st;
  return ::fstatat(parent->fd.get(), parent->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace selvane
