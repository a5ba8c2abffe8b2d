#pragma once
// A directory that only this user can change: where the application keeps its
// state. Another local account that could write there could plant a symlink
// at a file name we are about to write, or swap the files we read.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>

namespace vanto_ui::persist {

// An open file descriptor, closed when it goes.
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

 private:
  int fd_ = -1;
};

// $XDG_STATE_HOME when it is an absolute path; else $HOME/.local/state when
// HOME is an absolute path; else the home directory of the password database.
// Never a shared directory: with no home at all this is an error.
std::expected<std::filesystem::path, std::string> state_home();

// Opens `dir`, creating it (and missing parents) with mode 0700, and refuses
// it unless it is a directory (not a symlink to one) owned by the effective
// user and writable by nobody else. The error says why, with the path.
std::expected<UniqueFd, std::string> open_private_dir(const std::filesystem::path& dir);

}  // namespace vanto_ui::persist
