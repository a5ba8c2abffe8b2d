// Ignore files from a repository: any text parses, every pattern answers (in
// the run's time-out, however it backtracks), and the plain cases hold: a
// pattern with no special characters matches only itself, a fully quoted
// text matches itself, and a lone star matches any name.
//
// Input: pattern text NUL path.

#include <string>

#include "check.h"
#include "repo/load/glob_match.h"
#include "repo/load/ignore_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const auto [pattern, path] = fuzz::cut(fuzz::text(data, size));
  for (const bool path_wise : {false, true}) {
    const bool hit = selvane::glob_match(pattern, path, path_wise);
    if (pattern.find_first_of("*?[\\") == std::string_view::npos)
      fuzz::require(hit == (pattern == path), "a plain pattern matches only itself");
    std::string quoted;
    for (char c : path) (quoted += '\\') += c;
    fuzz::require(selvane::glob_match(quoted, path, path_wise), "a quoted text matches itself");
    fuzz::require(selvane::glob_match("*", path, path_wise) == (!path_wise || path.find('/') == std::string_view::npos),
                  "a star matches any name, and in a path no slash");
  }
  const selvane::IgnoreList list(pattern, "");
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  (void)list.verdict(path, name, false);
  (void)list.verdict(path, name, true);
  return 0;
}
