#pragma once
// The `working-tree-encoding` attribute (gitattributes(5)) applied to every
// libgit2 read and write that converts between the working tree and the
// index: status, diffs, hunk and line staging, hunk discard. libgit2 knows
// nothing of it, and a read that skipped it would compare a UTF-16 working
// file with its UTF-8 blob and call it modified, or binary.
//
// Chosen over handing the reads to the `git` program: the conversion is
// git's own few steps over the C library's iconv (worktree_encoding.h), so
// doing them here gives git's bytes at libgit2's speed.
//
// One libgit2 filter ("selvane_encoding") is registered by ensure_libgit2(),
// before any thread starts, at kEncodingFilterPriority: between the filter
// driver and line endings, the order git converts in.

#include <git2/sys/filter.h>

namespace selvane {

// libgit2 runs filters in ascending priority towards the working tree and in
// descending priority towards the index, so this places the conversion after
// a driver's clean and before CRLF and ident on the way in, and after them and
// before a driver's smudge on the way out, as git's convert.c does.
inline constexpr int kEncodingFilterPriority = (GIT_FILTER_IDENT_PRIORITY + GIT_FILTER_DRIVER_PRIORITY) / 2;

// Registers the filter; ensure_libgit2() calls it once. Fails (false) only
// when libgit2 refuses the registration.
bool register_encoding_filter();

}  // namespace selvane
