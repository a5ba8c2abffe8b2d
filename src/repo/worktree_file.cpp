#include "repo/worktree_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace selvane {
namespace {

constexpr uint32_t kBlob = 0100644, kExecutable = 0100755, kLink = 0120000;

std::unexpected<OpError> os_error(const std::string& context) {
  return std::unexpected(OpError(std::strerror(errno)).wrap(context));
}

Status write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(OpError(std::strerror(errno)));
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

Result<std::optional<WorktreeFile>> read_worktree_file(const std::string& full_path) {
  struct stat st;
  if (::lstat(full_path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return os_error("read " + full_path);
  }
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    const ssize_t n = ::readlink(full_path.c_str(), target.data(), target.size());
    if (n < 0) return os_error("read link " + full_path);
    target.resize(static_cast<size_t>(n));
    return WorktreeFile{kLink, std::move(target)};
  }
  if (!S_ISREG(st.st_mode)) return fail(full_path + " is not a file");
  const int fd = ::open(full_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return os_error("read " + full_path);
  WorktreeFile file{(st.st_mode & S_IXUSR) ? kExecutable : kBlob, {}};
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto err = os_error("read " + full_path);
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    file.bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return file;
}

Status write_worktree_file(const std::string& full_path, const std::optional<WorktreeFile>& file) {
  struct stat st;
  const bool present = ::lstat(full_path.c_str(), &st) == 0;
  if (!file) {
    if (present && ::unlink(full_path.c_str()) != 0) return os_error("remove " + full_path);
    return {};
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(full_path).parent_path(), ec);
  if (ec) return fail("create the folder of " + full_path + ": " + ec.message());
  if (file->mode == kLink) {
    if (present && ::unlink(full_path.c_str()) != 0) return os_error("replace " + full_path);
    if (::symlink(file->bytes.c_str(), full_path.c_str()) != 0) return os_error("create link " + full_path);
    return {};
  }
  // Created with 0666 or 0777 under the umask, as git checks files out.
  const std::string temp = full_path + ".selvane-restore";
  const mode_t mode = file->mode == kExecutable ? 0777 : 0666;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return os_error("write " + full_path);
  Status written = write_all(fd, file->bytes);
  if (::close(fd) != 0 && written) written = os_error("write " + full_path);
  if (written && ::rename(temp.c_str(), full_path.c_str()) != 0) written = os_error("write " + full_path);
  if (!written) {
    ::unlink(temp.c_str());
    return std::unexpected(std::move(written.error()).wrap("write " + full_path));
  }
  return {};
}

}  // namespace selvane
