#pragma once
// Internal to repo/load: code outside it uses snapshot_reader.h.
// The message git offers for the next commit while a merge, a cherry-pick or
// a revert waits for one: .git/MERGE_MSG, or SQUASH_MSG after a squash merge,
// cleaned as git cleans a message the user edited; and otherwise the
// commit.template git starts its editor with.

#include <git2.h>

#include <string>
#include <string_view>

namespace selvane {

// Empty when nothing waits for a commit (or the file cannot be read).
std::string prepared_commit_message(git_repository* repo);

// The contents of the file commit.template names, as they are: "~/" is the
// home folder, a relative path is taken from the top of the working tree
// (where Selvane runs `git commit`). Empty when unset, unreadable or larger
// than a message anyone means to edit.
std::string commit_template_text(git_repository* repo);

// `git stripspace --strip-comments` with `comment` as the comment character,
// without the final line feed: comment lines out, blanks at line ends off,
// runs of empty lines made one, none at either end.
std::string strip_commit_message(std::string_view text, char comment);

}  // namespace selvane
