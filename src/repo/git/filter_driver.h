#pragma once
// The repository's filter drivers (gitattributes(5): "filter", and "Long
// Running Filter Process") applied to every libgit2 read and write that
// converts between the working tree and the index: status, diffs, hunk and
// line staging, hunk discard. libgit2 runs no drivers of its own, and a read
// that skipped them would compare the working file with a cleaned blob (an
// LFS pointer, a ciphertext) and call every such file modified.
//
// Chosen over handing the reads to the `git` program: the driver produces
// the bytes, so only its start can differ from git's (the command line, the
// folder, the environment, the protocol), and those are copied from git here.
//
// One libgit2 filter ("selvane_driver", priority GIT_FILTER_DRIVER_PRIORITY,
// so it runs first on the way in and last on the way out, as git's driver
// does) is registered by ensure_libgit2(), before any thread starts. In a
// repository whose configuration names no `filter.<name>.*` it costs nothing
// per file; elsewhere one look-up of the `filter` attribute.

#include <memory>

namespace selvane {

// Registers the driver filter; ensure_libgit2() calls it once. Fails (false)
// only when libgit2 refuses the registration.
bool register_filter_driver();

// While one lives on a thread, the long-running filter processes that
// thread's reads and writes start stay up and serve every file, one process
// per command and working tree, as one git command keeps its own; they end
// with it. Without one each file starts and ends its own process (the same
// bytes, more slowly). A session opened inside another on the same thread
// leaves the outer one in charge.
class FilterSession {
 public:
  FilterSession();
  ~FilterSession();
  FilterSession(const FilterSession&) = delete;
  FilterSession& operator=(const FilterSession&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace selvane
