#pragma once
// Internal to repo/load: code outside it uses snapshot_reader.h.
// Shell-style patterns as ignore files write them: `?`, `*`, bracket
// expressions with ranges, negation (`!` or `^`) and `[:class:]` names, and a
// backslash quoting the next character.
//
// With `path_wise`, `?`, `*` and brackets never match a slash, and `**`
// standing for a whole path component matches across them: a leading `**/`
// matches in every folder, an inner `/**/` zero or more folders, a trailing
// `/**` everything inside. Anywhere else `**` is a plain `*`.
//
// The patterns come from files in the repository, so a pattern made to
// backtrack (`*a*a*a*a*b` on a long name) must not take exponential time: a
// failure that no longer star can mend ends the search.

#include <string_view>

namespace selvane {

bool glob_match(std::string_view pattern, std::string_view text, bool path_wise);

}  // namespace selvane
