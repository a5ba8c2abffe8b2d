#pragma once
// Writing a file that must not exist yet. A path that a request names is
// outside input: it may be a FIFO (an open for writing waits for a reader,
// and a write after the reader left raises SIGPIPE), a symbolic link to a
// file that is not ours to change, or a file that holds something else. Only
// a new regular file is created, and nothing is ever followed or truncated.

#include <expected>
#include <string>
#include <string_view>

namespace vanto_ui {

// Creates `path` (absolute) with `mode` and writes `bytes` into it. Refused,
// with a reason that names the path: a relative path, anything already at
// the path (a file, a symbolic link, a FIFO, a directory), a missing or
// unwritable folder. A file left partly written by a failed write is removed.
std::expected<void, std::string> write_new_file(const std::string& path, std::string_view bytes, unsigned mode = 0600);

}  // namespace vanto_ui
