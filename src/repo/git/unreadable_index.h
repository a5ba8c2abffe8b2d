#pragma once
// Index formats that libgit2 1.5 cannot read: a split index (a `link`
// extension naming .git/sharedindex.<id>, which holds most entries) and a
// sparse index (an `sdir` extension; whole folders outside the sparse cone
// stand as one entry). libgit2 fails on either with "unsupported mandatory
// extension", which a load would show as a clean tree and an operation as a
// libgit2 message. No partial mode is offered: nothing can be shown.

#include <git2.h>

#include <string>

namespace selvane {

inline constexpr const char* kSplitIndexRefusal =
    "this repository's index is split (core.splitIndex); Selvane cannot read it — "
    "`git config core.splitIndex false && git update-index --no-split-index` turns it off";
inline constexpr const char* kSparseIndexRefusal =
    "this repository's index is a sparse index (index.sparse); Selvane cannot read it — "
    "`git sparse-checkout init --no-sparse-index` rewrites it";

// Why Selvane cannot work on this repository's index, naming the command
// that fixes it; empty when it can (and for a bare repository). The settings
// count as well as the file: with core.splitIndex, or index.sparse in a cone
// checkout, the next index git writes is in that form. The index's
// extensions are only read when the file could hold one (a shared index file
// is there, or a sparse checkout's index has extended flags).
std::string unreadable_index_reason(git_repository* repo);

}  // namespace selvane
