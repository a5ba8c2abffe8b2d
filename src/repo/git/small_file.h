#pragma once
// Reading a whole small file that the repository controls (the files git
// keeps in its directory, the ignore files), without trusting what is there.
// Any of them may be a symbolic link to /dev/zero, a named pipe or a file of
// any size: each is opened without blocking, must be a regular file, is
// sized by fstat before anything is read, and is read no further than that
// size. A file that grows while it is read is cut at the size it had.

#include <cstddef>
#include <expected>
#include <string>

namespace selvane {

enum class SmallFileError {
  Missing,     // nothing there (or a folder on the way is missing)
  NotRegular,  // a folder, device, pipe or socket
  TooLarge,    // larger than the caller's cap
  Unreadable,  // there, but open or read failed (permissions, I/O)
};

// Whether a symbolic link at the path itself is followed. git follows one for
// the files in its directory; an ignore file inside the tree it does not.
enum class LinkAtPath { Follow, Refuse };

std::expected<std::string, SmallFileError> read_small_file(const std::string& path, size_t cap,
                                                           LinkAtPath link = LinkAtPath::Follow);
// The same with a relative `path` taken from the folder open as `dir_fd`.
std::expected<std::string, SmallFileError> read_small_file_at(int dir_fd, const std::string& path, size_t cap,
                                                              LinkAtPath link = LinkAtPath::Follow);

// Opens `path` for reading when it is a regular file, without blocking on a
// pipe; the descriptor is the caller's to close. For files too large to read
// whole (loose objects), read through the descriptor.
std::expected<int, SmallFileError> open_regular_file(const std::string& path, LinkAtPath link = LinkAtPath::Follow);

}  // namespace selvane
