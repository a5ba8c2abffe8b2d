#pragma once
// Reaching a file of the working tree one folder at a time, each opened
// relative to the one above it and never through a symbolic link. A path
// taken whole by the kernel follows a link in any leading folder: a tracked
// folder replaced by a link to ~/.ssh would make "dir/id_rsa" read or write
// the user's key. git sees no file there (`git add` says the path "is beyond
// a symbolic link"), and neither do we.

#include <optional>
#include <string>
#include <string_view>

#include "repo/op_error.h"

namespace selvane {

// A file descriptor that closes itself.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class MakeFolders : bool { No, Yes };

// The folder that holds the last component of a working-tree path.
struct ParentFolder {
  UniqueFd fd;       // open when the walk reached the folder
  std::string leaf;  // the last component
  // Where the walk stopped short: the leading part ("dir", "dir/sub") that
  // is missing, a symbolic link, or not a folder.
  enum class Stop : uint8_t { None, Missing, Link, NotFolder } stop = Stop::None;
  std::string stopped_at;
};

// Walks `path` (relative, components joined by '/') from the working tree at
// `workdir`. With MakeFolders::Yes missing folders are created (as git checks
// them out: 0777 under the umask); a link or a file in the way still stops it.
// Errors are only the file system's own (a folder that cannot be read).
Result<ParentFolder> open_parent_folder(const std::string& workdir, std::string_view path, MakeFolders make);

// The leading part of `path` that is a symbolic link, as git reports a path
// "beyond a symbolic link"; none when every leading folder is a real one (or
// missing).
std::optional<std::string> link_above(const std::string& workdir, std::string_view path);

// The leading part of `path` that is a symbolic link or a file, where a
// folder should be; none when every leading folder is a real one (or missing).
std::optional<std::string> in_the_way_above(const std::string& workdir, std::string_view path);

// Whether anything (a link included, even a dangling one) is at `path`,
// reached without following a link on the way.
bool exists_below_links(const std::string& workdir, std::string_view path);

}  // namespace selvane
