#include "toolkit/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vanto_ui {
namespace {

// What is in the way at `path`, said the way a person would look for it.
std::string what_is_there(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "something else";
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISREG(st.st_mode)) return "a file";
  return "a device";
}

std::string refusal(const std::string& path, const std::string& why) {
  return "will not write " + path + ": " + why + "; only a new file is written";
}

}  // namespace

std::expected<void, std::string> write_new_file(const std::string& path, std::string_view bytes, unsigned mode) {
  if (path.empty() || path[0] != '/') return std::unexpected(refusal(path, "not an absolute path"));
  // O_EXCL refuses whatever exists at the path, a dangling symbolic link
  // included, before anything is opened; O_NOFOLLOW and O_NONBLOCK are the
  // second line should the path change kind in between.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        static_cast<mode_t>(mode));
  if (fd < 0) {
    const int err = errno;
    if (err == EEXIST || err == ELOOP) return std::unexpected(refusal(path, "it is " + what_is_there(path)));
    if (err == EISDIR) return std::unexpected(refusal(path, "it is a directory"));
    return std::unexpected("cannot create " + path + ": " + std::strerror(err));
  }
  // Its identity, to remove only this file should the write fail.
  struct stat made {};
  const bool known = ::fstat(fd, &made) == 0;
  size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      err = n < 0 ? errno : EIO;
      break;
    }
  }
  // Linux releases the descriptor even when close reports an error.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) return {};
  struct stat now {};
  if (known && ::lstat(path.c_str(), &now) == 0 && made.st_dev == now.st_dev && made.st_ino == now.st_ino)
    ::unlink(path.c_str());
  return std::unexpected("cannot write " + path + ": " + std::strerror(err));
}

}  // namespace vanto_ui
