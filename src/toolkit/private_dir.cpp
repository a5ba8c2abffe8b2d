/*
 * Finds the per-user state directory and opens a directory there only when the effective user owns
 * it and no group or other user can write it. state_home tries XDG_STATE_HOME, then HOME, then the
 * password database. open_private_dir creates each missing level with mode 0700 and opens the last
 * one without following a symlink. It then checks owner and mode on that open descriptor, so the
 * checks and the caller's later openat calls see the same directory. UniqueFd closes its
 * descriptor when it is replaced or destroyed.
 */
#include "toolkit/private_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vanto_ui::persist {

namespace fs = std::filesystem;

// Closes the descriptor already held before taking the other's; the self-check keeps x =
// std::move(x) from closing the very descriptor it would then keep.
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

// Turns an errno value into text; callers pass a saved errno or the code getpwuid_r returns, since
// getpwuid_r reports through its result, not errno.
std::string reason(int err) { return std::strerror(err); }

std::expected<fs::path, std::string> password_home() {
  // sysconf gives -1 when there is no fixed limit, and 16384 is then the starting size.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buf(static_cast<size_t>(size));
  struct passwd pw {};
  struct passwd* found = nullptr;
  for (;;) {
    const int rc = ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found);
    // On ERANGE the buffer doubles, 16384, 32768 and so on, until it reaches 1 MiB; at 1048576 the
    // condition fails and ERANGE is returned as an error.
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != 0) return std::unexpected("the home directory cannot be looked up: " + reason(rc));
    break;
  }
  // getpwuid_r returns 0 with found left null when the user has no entry; an empty or relative
  // home directory is refused as well.
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
    return std::unexpected("this user has no home directory in the password database");
  return fs::path(found->pw_dir);
}

}  // namespace

std::expected<fs::path, std::string> state_home() {
  // An unset, empty or relative value falls through to the next source.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') return fs::path(state);
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return fs::path(home) / ".local" / "state";
  auto home = password_home();
  if (!home) return std::unexpected(home.error());
  return *home / ".local" / "state";
}

std::expected<UniqueFd, std::string> open_private_dir(const fs::path& dir) {
  // mkdir -p, each new level private; levels that exist are left as they are
  // (a home directory may well be 0755), only the last one is checked.
  fs::path so_far;
  for (const auto& part : dir) {
    so_far /= part;
    // EEXIST counts as success whatever kind of file is there, so an existing level of any kind
    // passes; only the last level is inspected, by the open below.
    if (::mkdir(so_far.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected("cannot create " + so_far.string() + ": " + reason(errno));
  }
  // O_NOFOLLOW: a symlink in the last place could point anywhere, even at a
  // directory someone else controls; the checks below then look at what we
  // will actually write into.
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // errno is saved first because lstat overwrites it; lstat only picks the clearer message for a
  // symlink.
  if (fd.get() < 0) {
    const int err = errno;
    struct stat link {};
    if (::lstat(dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      return std::unexpected(dir.string() + " is a symbolic link, not a directory");
    return std::unexpected("cannot open " + dir.string() + ": " + reason(err));
  }
  struct stat st {};
  // fstat on the descriptor rather than stat on the path, so a rename of the path after the open
  // cannot change what is checked.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected("cannot inspect " + dir.string() + ": " + reason(errno));
  if (st.st_uid != ::geteuid())
    return std::unexpected(dir.string() + " belongs to another user (uid " + std::to_string(st.st_uid) + ")");
  // The mode is printed as three octal digits from its 3-bit groups, for example 0775 prints as
  // "775".
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::unexpected(dir.string() + " is writable by other users (mode " + std::to_string((st.st_mode >> 6) & 7) +
                           std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) + ")");
  return fd;
}

}  // namespace vanto_ui::persist
