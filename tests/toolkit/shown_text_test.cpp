#include <gtest/gtest.h>

#include "toolkit/shown_text.h"

using vanto_ui::Newlines;
using vanto_ui::terminal_text;
using vanto_ui::visible_text;

TEST(ShownText, OutsideTextIsMadeVisible) {
  const struct {
    std::string in;
    std::string window;        // names: one row, whatever they hold
    std::string window_lines;  // a message body: its lines and tabs kept
    std::string terminal;      // as git prints names in its messages
  } cases[] = {
      {"plain name.txt", "plain name.txt", "plain name.txt", "plain name.txt"},
      {"grüße/ĳ 日本 🙂", "grüße/ĳ 日本 🙂", "grüße/ĳ 日本 🙂", "grüße/ĳ 日本 🙂"},
      {"\x1b[31mred\x1b[0m", "\u241b[31mred\u241b[0m", "\u241b[31mred\u241b[0m", "?[31mred?[0m"},
      {"a\nb.txt", "a\u240ab.txt", "a\nb.txt", "a?b.txt"},
      {"tab\there\r", "tab\u2409here\u240d", "tab\there\u240d", "tab?here?"},
      {std::string("nul\0x", 5), "nul\u2400x", "nul\u2400x", "nul?x"},
      {"del\x7f", "del\u2421", "del\u2421", "del?"},
      {"c1\u009b31m", "c1\\u009B31m", "c1\\u009B31m", "c1?31m"},
      // Right-to-left override: "txt.exe" would read as "exe.txt".
      {"invoice\u202Etxt.exe", "invoice\\u202Etxt.exe", "invoice\\u202Etxt.exe", "invoice?txt.exe"},
      {"\u2066isolate\u2069 \u200Fmark\u061C", "\\u2066isolate\\u2069 \\u200Fmark\\u061C",
       "\\u2066isolate\\u2069 \\u200Fmark\\u061C", "?isolate? ?mark?"},
      {"line\u2028sep\ufeff", "line\\u2028sep\\uFEFF", "line\\u2028sep\\uFEFF", "line?sep?"},
      // Joiners reorder nothing and scripts need them.
      {"\u0646\u200C\u0645 👩\u200D💻", "\u0646\u200C\u0645 👩\u200D💻", "\u0646\u200C\u0645 👩\u200D💻",
       "\u0646\u200C\u0645 👩\u200D💻"},
      // Bytes that are not UTF-8, an overlong '/' and a lone surrogate.
      {"bad\xff\xfe", "bad\ufffd\ufffd", "bad\ufffd\ufffd", "bad??"},
      {"over\xc0\xaflong", "over\ufffd\ufffdlong", "over\ufffd\ufffdlong", "over??long"},
      {"sur\xed\xa0\x80", "sur\ufffd\ufffd\ufffd", "sur\ufffd\ufffd\ufffd", "sur???"},
      {"cut\xe6\x97", "cut\ufffd\ufffd", "cut\ufffd\ufffd", "cut??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(visible_text(c.in), c.window);
    EXPECT_EQ(vanto_ui::needs_visible_escape(c.in), c.window != c.in);
    EXPECT_EQ(visible_text(c.in, Newlines::Keep), c.window_lines);
    EXPECT_EQ(vanto_ui::needs_visible_escape(c.in, Newlines::Keep), c.window_lines != c.in);
    EXPECT_EQ(terminal_text(c.in), c.terminal);
  }
}
