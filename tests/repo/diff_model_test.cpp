/*
 * Tests the parser that turns one file's unified diff text into classified lines and a hunk table,
 * and the helper that picks a syntax token from a path. Each case parses text with
 * parse_file_diff, then compares a one-line-per-entry picture of the result and checks the
 * structural rules every parse must keep. Those rules are that hunks tile the lines with no gaps
 * and run to the end, and every line before the first hunk is a file header.
 */
#include <gtest/gtest.h>

#include "repo/diff_model.h"

using namespace selvane;
using K = DiffLineKind;

namespace {

// A compact picture of the parsed lines: kind letter, old and new numbers, hunk, text.
std::string picture(const FileDiff& d) {
  // One line per parsed line: kind letter, old number, new number ("-" when absent), hunk index
  // and text.
  std::string out;
  for (const auto& l : d.lines) {
    // The letter is picked by the kind's numeric value, so this string's order has to follow
    // DiffLineKind's declaration order, and a new kind needs a letter here.
    const char* k = "CARHF";
    out += k[static_cast<int>(l.kind)];
    out += ' ' + (l.old_line ? std::to_string(*l.old_line) : std::string("-"));
    out += ' ' + (l.new_line ? std::to_string(*l.new_line) : std::string("-"));
    out += ' ' + std::to_string(l.hunk) + ' ' + l.text + '\n';
  }
  return out;
}

// Checks the table shape the parser must keep, whatever the input, so each case in LineTables runs
// it as well as the picture comparison.
void expect_invariants(const FileDiff& d) {
  for (size_t h = 0; h < d.hunks.size(); ++h) {
    EXPECT_LT(d.hunks[h].first_line, d.hunks[h].end_line);
    if (h + 1 < d.hunks.size()) {
      // Consecutive hunks share a boundary: one ends exactly where the next begins, so no line
      // falls between hunks.
      EXPECT_EQ(d.hunks[h].end_line, d.hunks[h + 1].first_line);
    }
    // Every line inside a hunk's range carries that hunk's index, including file header lines that
    // appear after its body.
    for (size_t i = d.hunks[h].first_line; i < d.hunks[h].end_line; ++i) EXPECT_EQ(d.lines[i].hunk, h);
  }
  if (!d.hunks.empty()) {
    // The last hunk runs to the end of the lines, so no line trails outside all hunks.
    EXPECT_EQ(d.hunks.back().end_line, d.lines.size());
  }
  // With no hunks, every line counts as header, which is why a mode-only or binary diff must
  // produce only FileHeader lines.
  const size_t header_end = d.hunks.empty() ? d.lines.size() : d.hunks.front().first_line;
  for (size_t i = 0; i < header_end; ++i) {
    EXPECT_EQ(d.lines[i].kind, K::FileHeader);
    EXPECT_EQ(d.lines[i].hunk, 0u);
  }
}

}  // namespace

TEST(DiffParse, LineTables) {
  const struct {
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      {"empty text", "", ""},
      {"ordinary patch",
       "diff --git a/a.rs b/a.rs\nindex 1..2 100644\n--- a/a.rs\n+++ b/a.rs\n"
       "@@ -8,3 +8,3 @@ fn main() {\n ctx\n-old\n+new\n ctx2\n",
       "F - - 0 diff --git a/a.rs b/a.rs\nF - - 0 index 1..2 100644\nF - - 0 --- a/a.rs\nF - - 0 +++ b/a.rs\n"
       "H - - 0 @@ -8,3 +8,3 @@ fn main() {\nC 8 8 0 ctx\nR 9 - 0 old\nA - 9 0 new\nC 10 10 0 ctx2\n"},
      {"mode change only: old/new mode lines are the change", "diff --git a/x b/x\nold mode 100644\nnew mode 100755\n",
       "F - - 0 diff --git a/x b/x\nF - - 0 old mode 100644\nF - - 0 new mode 100755\n"},
      {"no newline marker takes no number and moves no counter",
       "@@ -1,2 +1,2 @@\n x\n-a\n\\ No newline at end of file\n+b\n\\ No newline at end of file\n",
       "H - - 0 @@ -1,2 +1,2 @@\nC 1 1 0 x\nR 2 - 0 a\nC - - 0 \\ No newline at end of file\nA - 2 0 b\n"
       "C - - 0 \\ No newline at end of file\n"},
      {"empty context line", "@@ -3,2 +3,2 @@\n\n x\n", "H - - 0 @@ -3,2 +3,2 @@\nC 3 3 0 \nC 4 4 0 x\n"},
      {"CRLF loses both, last CR without LF is kept", "@@ -1,2 +1,2 @@\r\n a\r\n b\r",
       "H - - 0 @@ -1,2 +1,2 @@\nC 1 1 0 a\nC 2 2 0 b\r\n"},
      {"removed '-- x' and added '++ y' inside a hunk are body lines",
       "--- a/q.sql\n+++ b/q.sql\n@@ -1,2 +1,2 @@\n--- comment\n+++ plus\n ok\n",
       "F - - 0 --- a/q.sql\nF - - 0 +++ b/q.sql\nH - - 0 @@ -1,2 +1,2 @@\nR 1 - 0 -- comment\nA - 1 0 ++ plus\n"
       "C 2 2 0 ok\n"},
      {"second file header block inside a hunk",
       "diff --git a/p b/p\ndeleted file mode 100644\n--- a/p\n+++ /dev/null\n@@ -1 +0,0 @@\n-x\n"
       "diff --git a/p b/p\nnew file mode 100644\n--- /dev/null\n+++ b/p\n@@ -0,0 +1 @@\n+y\n",
       "F - - 0 diff --git a/p b/p\nF - - 0 deleted file mode 100644\nF - - 0 --- a/p\nF - - 0 +++ /dev/null\n"
       "H - - 0 @@ -1 +0,0 @@\nR 1 - 0 x\nF - - 0 diff --git a/p b/p\nF - - 0 new file mode 100644\n"
       "F - - 0 --- /dev/null\nF - - 0 +++ b/p\nH - - 1 @@ -0,0 +1 @@\nA - 1 1 y\n"},
      {"binary", "diff --git a/i.png b/i.png\nBinary files a/i.png and b/i.png differ\n",
       "F - - 0 diff --git a/i.png b/i.png\nF - - 0 Binary files a/i.png and b/i.png differ\n"},
  };
  // SCOPED_TRACE labels failures with the case name, since one loop checks every case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileDiff d = parse_file_diff("f", c.text);
    EXPECT_EQ(picture(d), c.expected);
    expect_invariants(d);
  }
}

// A "new file mode" line after a hunk body still sets is_new, and both flags can be true at once.
TEST(DiffParse, FlagsFromHeaders) {
  const FileDiff both =
      parse_file_diff("p", "diff --git a/p b/p\ndeleted file mode 100644\n@@ -1 +0,0 @@\n-x\nnew file mode 100644\n");
  EXPECT_TRUE(both.is_new);
  EXPECT_TRUE(both.is_deleted);
  EXPECT_FALSE(both.is_binary);
  EXPECT_TRUE(parse_file_diff("b", "Binary files a/b and b/b differ\n").is_binary);
  EXPECT_TRUE(parse_file_diff("b", "Binary files a/b and b/b differ\n").hunks.empty());
}

// The expectations show that a zero, unreadable or overflowing start number reads as 1. With no
// space after "@@" no number is read at all, a repeated field keeps its last value, and the
// heading is trimmed.
TEST(DiffParse, HunkStartsAndHeadings) {
  const struct {
    const char* header;
    uint32_t old_start;
    uint32_t new_start;
    const char* heading;
  } cases[] = {
      {"@@ -30,10 +30,11 @@ impl App {", 30, 30, "impl App {"},
      {"@@ -1,2 +1,2 @@ fn f() -> Result<-1, +2>", 1, 1, "fn f() -> Result<-1, +2>"},
      {"@@ -0,0 +1,20 @@", 1, 1, ""},
      {"@@ -1,8 +0,0 @@", 1, 1, ""},
      {"@@ -5 +5 @@", 5, 5, ""},
      {"@@ -x,3 +7y @@", 1, 1, ""},
      {"@@ -99999999999,1 +4 @@", 1, 4, ""},
      {"@@", 1, 1, ""},
      {"@@-3 +4@@ tail", 1, 1, "tail"},
      {"@@ -2 -7 +3 +9 @@  spaced  ", 7, 9, "spaced"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    const FileDiff d = parse_file_diff("f", std::string(c.header) + "\n");
    ASSERT_EQ(d.hunks.size(), 1u);
    EXPECT_EQ(d.hunks[0].old_start, c.old_start);
    EXPECT_EQ(d.hunks[0].new_start, c.new_start);
    EXPECT_EQ(d.hunks[0].heading, c.heading);
  }
}

// Index 0 is the hunk header, so the i-th added line sits at lines[i] and carries new number i,
// with no old number.
TEST(DiffParse, WholeFileAdditionAndDeletionNumbering) {
  std::string added = "@@ -0,0 +1,20 @@\n";
  for (int i = 1; i <= 20; ++i) added += "+line " + std::to_string(i) + "\n";
  const FileDiff a = parse_file_diff("a", added);
  ASSERT_EQ(a.lines.size(), 21u);
  for (uint32_t i = 1; i <= 20; ++i) {
    EXPECT_EQ(a.lines[i].new_line, i);
    EXPECT_FALSE(a.lines[i].old_line);
  }
  std::string removed = "@@ -1,8 +0,0 @@\n";
  for (int i = 1; i <= 8; ++i) removed += "-gone\n";
  const FileDiff r = parse_file_diff("r", removed);
  // An empty new side, "+0,0", still reports a start of 1.
  EXPECT_EQ(r.hunks[0].new_start, 1u);
  EXPECT_EQ(r.lines[8].old_line, 8u);
}

TEST(DiffParse, TwoHunksAndLinesBeforeFirstHunkDropped) {
  const FileDiff d = parse_file_diff("f",
                                     "stray line\n--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n-a\n+b\n c\n"
                                     "@@ -10,2 +10,3 @@ tail\n x\n+y\n z\n");
  ASSERT_EQ(d.hunks.size(), 2u);
  EXPECT_EQ(d.hunks[0].first_line, 2u);
  EXPECT_EQ(d.hunks[0].end_line, 6u);
  EXPECT_EQ(d.hunks[1].first_line, 6u);
  EXPECT_EQ(d.hunks[1].end_line, 10u);
  EXPECT_EQ(d.lines[8].new_line, 11u);
  EXPECT_EQ(d.lines[8].old_line, std::nullopt);
  expect_invariants(d);
}

// Per the table, the extension is lowercased, "tar.gz" is kept whole, and a dot in a directory
// name does not count. A name without a dot, and a dotfile, is kept whole, and a trailing slash
// gives an empty token.
TEST(SyntaxToken, FromFileName) {
  const struct {
    const char* path;
    const char* token;
  } cases[] = {
      {"src/render/scene.rs", "rs"},
      {"Cargo.toml", "toml"},
      {"dist/APP.TAR.GZ", "tar.gz"},
      {"Makefile", "Makefile"},
      {"a/.gitignore", ".gitignore"},
      {"x.d/README", "README"},
      {"dir/", ""},
      {"Foo.Cpp", "cpp"},
  };
  for (const auto& c : cases) EXPECT_EQ(syntax_token_for(c.path), c.token) << c.path;
  // parse_file_diff derives the token from the path it is given but keeps the path's own case.
  EXPECT_EQ(parse_file_diff("src/x.RS", "").syntax_token, "rs");
  EXPECT_EQ(parse_file_diff("src/x.RS", "").path, "src/x.RS");
}
