/*
 * Reads, writes and hashes one working-tree file by git mode, reaching each file through
 * open_parent_folder so no leading link is followed. read_worktree_file and save_worktree_file
 * both lstat the leaf first: a link yields its target text, a regular file its content through a
 * descriptor opened without following links, anything else an error. write_worktree_file removes
 * the entry, replaces it with a link, or writes a temporary file beside it and renames it into
 * place. save_worktree_file streams content straight into a blob instead of holding it.
 */
#include "repo/git/worktree_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "repo/git/repository.h"
#include "repo/git/worktree_dir.h"

namespace selvane {
namespace {

// git's tree entry modes, in octal: regular file, executable file, symbolic link.
constexpr uint32_t kBlob = 0100644, kExecutable = 0100755, kLink = 0120000;

std::unexpected<OpError> os_error(const std::string& context) {
  return std::unexpected(OpError(std::strerror(errno)).wrap(context));
}

// Short writes and EINTR are retried until every byte is out; a write of zero bytes ends it as a
// failure.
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

// What is at the leaf of `parent`: none when nothing (or the walk stopped
// above it), else its lstat.
Result<std::optional<struct stat>> stat_leaf(const ParentFolder& parent, const std::string& path) {
  if (parent.stop != ParentFolder::Stop::None) return std::nullopt;
  struct stat st;
  if (::fstatat(parent.fd.get(), parent.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // ENOENT and ENOTDIR both mean nothing is there to read.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return os_error("read " + path);
  }
  return st;
}

Result<std::string> read_link(const ParentFolder& parent, const struct stat& st, const std::string& path) {
  // One byte more than lstat's size; readlinkat adds no terminator, and the string is cut to the n
  // bytes it returned.
  std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
  const ssize_t n = ::readlinkat(parent.fd.get(), parent.leaf.c_str(), target.data(), target.size());
  if (n < 0) return os_error("read link " + path);
  target.resize(static_cast<size_t>(n));
  return target;
}

// Opens the regular file at the leaf for reading. O_NONBLOCK: if a pipe took
// its place since it was looked at, opening must not wait for a writer.
Result<UniqueFd> open_regular(const ParentFolder& parent, const std::string& path) {
  // O_NOFOLLOW: a link swapped in since the lstat fails the open instead of being followed; fstat
  // then checks what was actually opened.
  UniqueFd fd(::openat(parent.fd.get(), parent.leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return os_error("read " + path);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return os_error("read " + path);
  if (!S_ISREG(st.st_mode)) return fail(path + " is not a file");
  return fd;
}

// Reads `fd` to its end in blocks, handing each to `take`.
template <class Take>
Status read_blocks(int fd, const std::string& path, Take take) {
  // One 64 KiB heap buffer is reused for every block; an error from `take` stops the read and is
  // returned.
  auto buf = std::make_unique<char[]>(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, buf.get(), 1 << 16);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error("read " + path);
    // A read of zero bytes is end of file.
    if (n == 0) return {};
    if (Status ok = take(buf.get(), static_cast<size_t>(n)); !ok) return ok;
  }
}

std::string temp_name() {
  static std::atomic<unsigned> counter{0};
  // Unique per process id and per call within the process; O_EXCL at creation still refuses a name
  // already there.
  return ".selvane-restore-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

Result<std::optional<WorktreeFile>> read_worktree_file(const std::string& workdir, const std::string& path) {
  auto parent = open_parent_folder(workdir, path, MakeFolders::No);
  if (!parent) return std::unexpected(std::move(parent.error()));
  auto st = stat_leaf(*parent, path);
  if (!st) return std::unexpected(std::move(st.error()));
  // Nothing at the path, or a leading folder missing, a link or a file: no file, not an error.
  if (!*st) return std::nullopt;
  if (S_ISLNK((*st)->st_mode)) {
    auto target = read_link(*parent, **st, path);
    if (!target) return std::unexpected(std::move(target.error()));
    return WorktreeFile{kLink, std::move(*target)};
  }
  if (!S_ISREG((*st)->st_mode)) return fail(path + " is not a file");
  auto fd = open_regular(*parent, path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  // Any file with the owner's execute bit set is 0100755, otherwise 0100644.
  WorktreeFile file{((*st)->st_mode & S_IXUSR) ? kExecutable : kBlob, {}};
  if (auto ok = read_blocks(fd->get(), path,
                            [&](const char* data, size_t n) -> Status {
                              file.bytes.append(data, n);
                              return {};
                            });
      !ok)
    return std::unexpected(std::move(ok.error()));
  return file;
}

Status write_worktree_file(const std::string& workdir, const std::string& path,
                           const std::optional<WorktreeFile>& file) {
  // Folders are created only for a write; a removal never creates one.
  auto parent = open_parent_folder(workdir, path, file ? MakeFolders::Yes : MakeFolders::No);
  if (!parent) return std::unexpected(std::move(parent.error()));
  if (parent->stop == ParentFolder::Stop::Link)
    return fail(parent->stopped_at + " is a symbolic link; nothing was written through it");
  if (parent->stop == ParentFolder::Stop::NotFolder) return fail(parent->stopped_at + " is not a folder");
  if (!parent->fd) return {};  // removing under a folder that is not there: nothing to remove
  const int dir = parent->fd.get();
  const char* leaf = parent->leaf.c_str();
  struct stat st;
  // lstat: a link at the leaf is itself removed or replaced, never its target. unlinkat with flags
  // 0 fails on a folder.
  const bool present = ::fstatat(dir, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!file) {
    if (present && ::unlinkat(dir, leaf, 0) != 0) return os_error("remove " + path);
    return {};
  }
  if (file->mode == kLink) {
    // symlinkat fails when anything is at the name, so the old entry goes first; between the two
    // calls nothing is there.
    if (present && ::unlinkat(dir, leaf, 0) != 0) return os_error("replace " + path);
    if (::symlinkat(file->bytes.c_str(), dir, leaf) != 0) return os_error("create link " + path);
    return {};
  }
  // Created with 0666 or 0777 under the umask, as git checks files out.
  const std::string temp = temp_name();
  // Any mode other than kExecutable (kBlob included) gets 0666.
  const mode_t mode = file->mode == kExecutable ? 0777 : 0666;
  // The temporary file is in the same folder, so renameat replaces the leaf in one step and no
  // reader sees a half-written file.
  const int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return os_error("write " + path);
  Status written = write_all(fd, file->bytes);
  // A close error counts only when the write succeeded, so the first error is the one kept.
  if (::close(fd) != 0 && written) written = os_error("write " + path);
  // renameat replaces a file or link at the leaf; a folder there makes it fail.
  if (written && ::renameat(dir, temp.c_str(), dir, leaf) != 0) written = os_error("write " + path);
  if (!written) {
    ::unlinkat(dir, temp.c_str(), 0);
    return std::unexpected(std::move(written.error()).wrap("write " + path));
  }
  return {};
}

Result<std::optional<SavedFile>> save_worktree_file(git_repository* repo, const std::string& workdir,
                                                    const std::string& path, const SaveProgress& progress) {
  auto parent = open_parent_folder(workdir, path, MakeFolders::No);
  if (!parent) return std::unexpected(std::move(parent.error()));
  auto st = stat_leaf(*parent, path);
  if (!st) return std::unexpected(std::move(st.error()));
  if (!*st) return std::nullopt;
  SavedFile saved;
  if (S_ISLNK((*st)->st_mode)) {
    auto target = read_link(*parent, **st, path);
    if (!target) return std::unexpected(std::move(target.error()));
    saved.mode = kLink;
    // A link's blob holds the target text, without a terminator.
    if (auto ok = git_check(git_blob_create_from_buffer(&saved.id, repo, target->data(), target->size())); !ok)
      return std::unexpected(std::move(ok.error()));
    return saved;
  }
  if (!S_ISREG((*st)->st_mode)) return fail(path + " is not a file");
  auto fd = open_regular(*parent, path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  // The mode comes from the lstat; the content from the descriptor opened after it.
  saved.mode = ((*st)->st_mode & S_IXUSR) ? kExecutable : kBlob;
  // libgit2 spools the stream to a temporary file in the object store and
  // hashes it from there: memory stays flat whatever the size.
  git_writestream* stream = nullptr;
  if (auto ok = git_check(git_blob_create_from_stream(&stream, repo, nullptr)); !ok)
    return std::unexpected(std::move(ok.error()));
  uint64_t done = 0;
  // `progress` gets the running total after each block: 65536, then 131072, and so on.
  Status read = read_blocks(fd->get(), path, [&](const char* data, size_t n) -> Status {
    if (auto ok = git_check(stream->write(stream, data, n)); !ok) return ok;
    done += n;
    if (progress) progress(done);
    return {};
  });
  if (!read) {
    // A failed read or blob write frees the stream without committing it, so no blob is made.
    stream->free(stream);
    return std::unexpected(std::move(read.error()));
  }
  // Committing hashes the spooled content and fills saved.id.
  if (auto ok = git_check(git_blob_create_from_stream_commit(&saved.id, stream)); !ok)
    return std::unexpected(std::move(ok.error()));
  return saved;
}

}  // namespace selvane
