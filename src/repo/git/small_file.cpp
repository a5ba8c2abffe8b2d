#include "repo/git/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace selvane {
namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The regular file at `path` with its size, or why not.
std::expected<std::pair<int, size_t>, SmallFileError> open_sized(int dir_fd, const std::string& path, LinkAtPath link) {
  // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer,
  // which nobody will ever be. It has no effect on reads of a regular file.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (link == LinkAtPath::Refuse ? O_NOFOLLOW : 0);
  int fd;
  do fd = ::openat(dir_fd, path.c_str(), flags);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(SmallFileError::Missing);
    // O_NOFOLLOW on a symbolic link; a socket cannot be opened at all.
    if (errno == ELOOP || errno == ENXIO) return std::unexpected(SmallFileError::NotRegular);
    return std::unexpected(SmallFileError::Unreadable);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return std::unexpected(SmallFileError::Unreadable);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(SmallFileError::NotRegular);
  }
  return std::pair{fd, static_cast<size_t>(st.st_size)};
}

}  // namespace

std::expected<int, SmallFileError> open_regular_file(const std::string& path, LinkAtPath link) {
  auto opened = open_sized(AT_FDCWD, path, link);
  if (!opened) return std::unexpected(opened.error());
  // Reads block again, as a caller reading through stdio expects.
  ::fcntl(opened->first, F_SETFL, ::fcntl(opened->first, F_GETFL) & ~O_NONBLOCK);
  return opened->first;
}

std::expected<std::string, SmallFileError> read_small_file(const std::string& path, size_t cap, LinkAtPath link) {
  return read_small_file_at(AT_FDCWD, path, cap, link);
}

std::expected<std::string, SmallFileError> read_small_file_at(int dir_fd, const std::string& path, size_t cap,
                                                              LinkAtPath link) {
  auto opened = open_sized(dir_fd, path, link);
  if (!opened) return std::unexpected(opened.error());
  const Fd file{opened->first};
  const size_t size = opened->second;
  if (size > cap) return std::unexpected(SmallFileError::TooLarge);
  std::string text(size, '\0');
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(file.fd, text.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(SmallFileError::Unreadable);
    if (n == 0) break;  // cut short while we read: what was there
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  return text;
}

}  // namespace selvane
