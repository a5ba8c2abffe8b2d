// Pure pieces of the toolkit: flap fractions, initials, theme contrast,
// syntax classes.
#include <gtest/gtest.h>

#include <thread>

#include "toolkit/button.h"
#include "toolkit/flap.h"
#include "toolkit/syntax.h"
#include "toolkit/theme.h"

using namespace vanto_ui;

// reveal follows openness clamped to [0, 1]. slide runs ahead of it mid-way, giving 0.875 at
// openness 0.5, and meets it at both ends.
TEST(Flap, FractionsFollowTheOpenness) {
  nav_split::FlapState flap;
  const struct {
    double openness, reveal, slide;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.875}, {-0.2, 0, 0}, {1.3, 1, 1}};
  for (const auto& c : cases) {
    flap.openness = c.openness;
    EXPECT_DOUBLE_EQ(flap.reveal(), c.reveal) << c.openness;
    EXPECT_DOUBLE_EQ(flap.slide(), c.slide) << c.openness;
  }
}

// The cases give at most two letters, from the first and last words, uppercased. One word gives
// one letter. Runs of spaces are ignored, and É (two UTF-8 bytes) stays whole. A name that is
// empty or has no letters, such as "---", gives "?".
TEST(Avatar, Initials) {
  const struct {
    const char* name;
    const char* initials;
  } cases[] = {{"Ada Lovelace", "AL"},
               {"ada", "A"},
               {"Jean-Luc Picard", "JP"},
               {"  grace   hopper ", "GH"},
               {"\xC3\x89mile Zola", "\xC3\x89Z"},
               {"", "?"},
               {"---", "?"}};
  for (const auto& c : cases) EXPECT_EQ(Avatar::initials_for_name(c.name), c.initials) << c.name;
}

TEST(Theme, TextRolesAreReadableOnPageAndSurface) {
  for (const Theme* t : {&Theme::light(), &Theme::dark()}) {
    // Every text role is checked against both the page and the surface colour, in both themes.
    for (Color bg : {t->page, t->surface}) {
      EXPECT_GE(contrast_ratio(t->text, bg), 4.5);
      EXPECT_GE(contrast_ratio(t->text_muted, bg), 4.5);
      EXPECT_GE(contrast_ratio(t->text_body, bg), 4.5);
    }
    EXPECT_GE(contrast_ratio(Color::white(), t->accent), 3.0);  // white labels on accent fills
    // Lifting must move away from the page colour, and two different amounts must give different
    // colours.
    EXPECT_NE(Colors::lift(*t, 0.72), t->page);
    EXPECT_NE(Colors::lift(*t, 0.72), Colors::lift(*t, 0.35));
  }
  // Categorical colours wrap around: index 7 gives the same colour as index 1.
  EXPECT_EQ(Colors::categorical(Theme::light(), 7), Colors::categorical(Theme::light(), 1));
}

namespace syn = widget::code_editor::syntax;

TEST(Syntax, ClassesForSomeLanguagesAndPlainText) {
  // Returns the class of the span that holds the first byte of the word's first occurrence, or -1
  // if no span holds it. On the way, it checks that the spans tile the whole line.
  auto class_of_word = [](const std::string& token, const std::string& line, const std::string& word) -> int {
    auto hl = syn::SyntaxHighlighter::for_token_or_plain(token);
    auto state = hl.start();
    const auto spans = state.highlight_line(line);
    const size_t at = line.find(word);
    // The spans cover the whole line, in order, without overlap.
    size_t covered = 0;
    for (const auto& s : spans) {
      EXPECT_EQ(s.start, covered);
      covered = s.end;
    }
    EXPECT_EQ(covered, line.size());
    for (const auto& s : spans)
      if (s.start <= at && at < s.end) return s.class_id;
    return -1;
  };
  // Class numbers seen here: 0 for the Rust keyword fn, 4 for a string, 6 for a comment, 3 for a
  // number, and 10 for a C++ preprocessor line.
  EXPECT_EQ(class_of_word("rs", "fn main() { let x = \"hi\"; } // note", "fn"), 0);
  EXPECT_EQ(class_of_word("rs", "fn main() { let x = \"hi\"; } // note", "\"hi\""), 4);
  EXPECT_EQ(class_of_word("rs", "fn main() { let x = \"hi\"; } // note", "// note"), 6);
  EXPECT_EQ(class_of_word("py", "def f(): return 42  # é comment", "42"), 3);
  EXPECT_EQ(class_of_word("py", "def f(): return 42  # é comment", "# é"), 6);
  EXPECT_EQ(class_of_word("cpp", "#include <vector>", "#include"), 10);
  // An unknown token falls back to the plain highlighter, whose spans carry class 7.
  EXPECT_EQ(class_of_word("no-such-language", "fn main() {}", "fn"), 7);
  EXPECT_TRUE(syn::SyntaxHighlighter::for_token_or_plain("no-such-language").is_plain());
  EXPECT_TRUE(syn::SyntaxHighlighter::for_token_or_plain("").is_plain());
  // "Makefile" is recognised as a token, as an extension such as "toml" is.
  EXPECT_FALSE(syn::SyntaxHighlighter::for_token_or_plain("Makefile").is_plain());
  EXPECT_FALSE(syn::SyntaxHighlighter::for_token_or_plain("toml").is_plain());
}

TEST(Syntax, StateCarriesAcrossLinesEvenWhenLinesAreCached) {
  auto hl = syn::SyntaxHighlighter::for_token_or_plain("c");
  // Warm the fresh-line cache with the first line, then continue from it.
  (void)hl.start().highlight_line("int a; /* opens");
  auto state = hl.start();
  const auto first = state.highlight_line("int a; /* opens");
  const auto second = state.highlight_line("still inside */ int b;");
  EXPECT_EQ(first.front().class_id, 11);  // "int"
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.front().class_id, 6);  // comment continues
  EXPECT_EQ(hl.start().highlight_line("still inside */ int b;").front().class_id, 7);
}

TEST(Syntax, ThreadsHighlightingAtOnceGetWhatOneThreadGets) {
  // The caches are shared by every state of a language, whichever thread
  // owns it. The language is loaded first: only the caches are raced here.
  const std::vector<std::string> lines = {
      "def f(x):", "    return x + 1  # one", "class A: pass", "import os", "s = 'text'", "n = 0x1f"};
  std::vector<std::vector<syn::Span>> alone;
  (void)syn::SyntaxHighlighter::for_token_or_plain("py").start().highlight_line("pass");
  std::vector<std::vector<std::vector<syn::Span>>> per_thread(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < per_thread.size(); ++t)
    threads.emplace_back([&, t] {
      // Appending the round number gives fresh lines in each round. This makes every thread both
      // add entries to the shared caches and look them up.
      for (int round = 0; round < 50; ++round)
        for (const auto& line : lines) {
          auto spans =
              syn::SyntaxHighlighter::for_token_or_plain("py").start().highlight_line(line + std::to_string(round));
          // Only round 0 is kept. It is compared with the single-thread results for line + "0",
          // which are computed after all threads have joined.
          if (round == 0) per_thread[t].push_back(std::move(spans));
        }
    });
  for (auto& th : threads) th.join();
  for (const auto& line : lines)
    alone.push_back(syn::SyntaxHighlighter::for_token_or_plain("py").start().highlight_line(line + "0"));
  for (const auto& spans : per_thread) EXPECT_EQ(spans, alone);
}

// A long line is highlighted only as far as the bound: the bytes past it are
// one plain span, and the next line continues from the state at the bound.
TEST(Syntax, ALongLineIsHighlightedOnlyUpToTheBound) {
  const size_t bound = syn::kHighlightedBytesPerLine;
  auto repeat = [](const std::string& unit, size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += unit;
    return out;
  };
  // Repeating a three-byte character over an even number of bound-sized stretches makes byte
  // offsets land in the middle of characters.
  const std::string euro = "\u20ac";  // three bytes: the bound falls inside one
  const struct {
    const char* name;
    std::string token, line, next;
    int next_first_class;  // of the next line's first span
  } rows[] = {
      {"code past the bound", "c", repeat("int a = 1; ", 3 * bound), "int b;", 11},
      {"a megabyte", "js", repeat("var a=function(b){return b*2};", 1 << 20), "var b;", 0},
      {"the bound inside a character", "c", "int " + repeat(euro, 2 * bound), "int b;", 11},
      {"a comment opened before the bound", "c", "int a; /* " + repeat("x", 2 * bound), "still */ int b;", 6},
      {"a comment opened past the bound", "c", "int a; " + repeat("x", 2 * bound) + " /* open", "int b;", 11},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto state = syn::SyntaxHighlighter::for_token_or_plain(row.token).start();
    const auto spans = state.highlight_line(row.line);
    size_t covered = 0;
    bool coloured = false;
    for (const auto& s : spans) {
      EXPECT_EQ(s.start, covered);
      // Even where the bound splits a character, no span may start on a continuation byte
      // (10xxxxxx).
      EXPECT_NE(static_cast<unsigned char>(row.line[s.start]) & 0xC0, 0x80u) << "a span starts inside a character";
      covered = s.end;
      // At least one span must be non-plain, which shows the text before the bound was
      // highlighted.
      coloured = coloured || s.class_id != 7;
      if (s.end > bound) {
        EXPECT_EQ(s.class_id, 7) << "bytes past the bound carry a format at " << s.start;
      }
    }
    EXPECT_EQ(covered, row.line.size());
    EXPECT_TRUE(coloured) << "nothing before the bound was highlighted";
    // The next line starts from the state at the bound. A comment opened before the bound stays
    // open (6), while one opened past it was never seen (11).
    const auto next = state.highlight_line(row.next);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.front().class_id, row.next_first_class);
  }
}
