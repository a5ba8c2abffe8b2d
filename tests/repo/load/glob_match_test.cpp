// Ignore-file patterns: what matches, what a slash stops, and patterns made
// to backtrack, which must still end at once.
#include <gtest/gtest.h>

#include <string>

#include "repo/load/glob_match.h"
#include "repo/load/ignore_rules.h"

using selvane::glob_match;
using selvane::IgnoreList;

namespace {

// One row of the table: the pattern, the text it is tried on, whether the match is path-wise, and
// the expected result.
struct GlobCase {
  const char* pattern;
  const char* text;
  // Path-wise, the rows show that `?`, `*` and a bracket set stop at a slash, and `**` spans
  // folders only as a whole component; otherwise `*` crosses slashes too.
  bool path_wise;
  bool matches;
};

// Checks each row of the table against glob_match, one pattern at a time.
TEST(GlobMatch, Table) {
  const GlobCase cases[] = {
      {"*.log", "a.log", false, true},
      {"*.log", "a.logx", false, false},
      {"a?c", "abc", false, true},
      {"a?c", "a/c", true, false},
      {"a*c", "a/b/c", false, true},
      {"a*c", "a/b/c", true, false},
      {"doc/*.txt", "doc/a.txt", true, true},
      {"doc/*.txt", "doc/x/a.txt", true, false},
      {"**/cache", "cache", true, true},
      {"**/cache", "a/b/cache", true, true},
      {"**/cache", "a/bcache", true, false},
      {"a/**/z", "a/z", true, true},
      {"a/**/z", "a/b/c/z", true, true},
      {"a/**/z", "ab/z", true, false},
      {"logs/**", "logs/x/y", true, true},
      {"logs/**", "logs", true, false},
      {"a**b", "a/x/b", true, false},  // not a whole component: one star
      {"a**b", "axyb", true, true},
      {"[ab].c", "b.c", false, true},
      {"[!ab].c", "b.c", false, false},
      {"[^ab].c", "x.c", false, true},
      {"[a-c]x", "bx", false, true},
      {"[a-c]x", "dx", false, false},
      {"[]]", "]", false, true},
      {"[!]]", "a", false, true},
      {"[[:digit:]]*", "7up", false, true},
      {"[[:digit:]]*", "up", false, false},
      {"[[:nosuch:]]", "a", false, false},  // unknown class: matches nothing
      {"[ab", "a", false, false},           // never closed
      {"a[/]b", "a/b", true, false},
      {"\\*", "*", false, true},
      {"\\*", "x", false, false},
      {"\\#x", "#x", false, true},
      {"ab\\", "ab", false, false},  // a lone trailing backslash
      {"caf\xe9", "caf\xe9", false, true},
      {"[\xe0-\xef]", "\xe9", false, true},
  };
  // On failure the message names the pattern, the text and the mode, so the failing row can be
  // found.
  for (const auto& c : cases)
    EXPECT_EQ(glob_match(c.pattern, c.text, c.path_wise), c.matches)
        << c.pattern << " on " << c.text << (c.path_wise ? " (path-wise)" : "");
}

// Each would take longer than the suite's time-out if every way of spreading
// the stars over the text were tried.
TEST(GlobMatch, BacktrackingPatternsEndAtOnce) {
  // 5000 letters with no `b` anywhere: each of the fourteen stars could stop at thousands of
  // places, so only a matcher that avoids retrying those spreads fails quickly.
  const std::string long_name(5000, 'a');
  EXPECT_FALSE(glob_match("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", long_name, false));
  // The same pattern in path-wise mode, where stars may not cross slashes; the text has none, so
  // the result must match the plain run.
  EXPECT_FALSE(glob_match("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", long_name, true));
  // 400 components of `a`, then `b`: the five `**` groups can be spread over the folders in very
  // many ways.
  std::string deep;
  for (int i = 0; i < 400; ++i) deep += "a/";
  deep += "b";
  // No component is `c`, so every spread fails; the matcher must still give up quickly rather than
  // try each one.
  EXPECT_FALSE(glob_match("**/a/**/a/**/a/**/a/**/a/**/c", deep, true));
  // The same shape with `b` at the end matches.
  EXPECT_TRUE(glob_match("**/a/**/a/**/a/**/a/**/a/**/b", deep, true));
}

// One row: an ignore file's text, the folder it sits in, a path relative to the top, and whether
// that path is a folder.
struct ListCase {
  const char* text;    // the ignore file
  const char* folder;  // where it lives
  const char* path;
  bool is_folder;
  int verdict;  // -1 no pattern matches, 0 kept, 1 ignored
};

// The later of two matching patterns wins: `!keep.log` after `*.log` keeps the file, and before it
// does not. A trailing slash limits a pattern to folders, a leading slash anchors it to the file's
// folder, and a pattern with an inner slash is relative to that folder. Comments, blank lines, a
// carriage return and a leading byte-order mark are dropped, trailing spaces are trimmed unless
// escaped, and `!` or `/` alone leaves no pattern.
TEST(IgnoreList, LastMatchingPatternDecides) {
  const ListCase cases[] = {
      {"*.log\n!keep.log\n", "", "x/keep.log", false, 0},
      {"*.log\n!keep.log\n", "", "x/a.log", false, 1},
      {"!keep.log\n*.log\n", "", "keep.log", false, 1},
      {"build/\n", "", "build", true, 1},
      {"build/\n", "", "build", false, -1},
      {"build/\n", "", "src/build", true, 1},
      {"/top\n", "", "top", false, 1},
      {"/top\n", "", "sub/top", false, -1},
      {"doc/*.txt\n", "sub/", "sub/doc/a.txt", false, 1},
      {"doc/*.txt\n", "sub/", "doc/a.txt", false, -1},
      {"# a comment\n\n   \n", "", "# a comment", false, -1},
      {"\\#hash\n", "", "#hash", false, 1},
      {"\\!bang\n", "", "!bang", false, 1},
      {"trail   \n", "", "trail", false, 1},
      {"trail\\ \n", "", "trail ", false, 1},
      {"trail\\ \n", "", "trail", false, -1},
      {"crlf\r\n", "", "crlf", false, 1},
      {"\xEF\xBB\xBF" "bom\n", "", "bom", false, 1},
      {"!\n/\n", "", "x", false, -1},  // nothing left to match with
  };
  for (const auto& c : cases) {
    const IgnoreList list(c.text, c.folder);
    const std::string path = c.path;
    // The name is the last component: for `x/keep.log`, rfind gives 1 and the name is `keep.log`;
    // for `top`, rfind gives npos, npos + 1 wraps to 0, and the name is the whole path.
    const std::string name = path.substr(path.rfind('/') + 1);
    // An empty optional means no pattern matched, shown as -1; otherwise the value is converted to
    // 0 for kept or 1 for ignored, as in the row's verdict field.
    const auto v = list.verdict(path, name, c.is_folder);
    EXPECT_EQ(v ? int(*v) : -1, c.verdict) << "file " << c.text << " in '" << c.folder << "' on " << c.path;
  }
}

}  // namespace
