// What the views lay out of a long message: a bounded head, cut at a line
// end or a character boundary, and a note that says how much is shown.
#include <gtest/gtest.h>

#include "ui/long_text.h"

using namespace selvane::ui;

TEST(LongText, HeadIsBoundedByBytesAndLines) {
  const std::string euro = "\u20ac";  // three bytes
  const struct {
    const char* name;
    std::string text;
    size_t most_bytes, most_lines;
    std::string head;
    bool cut;
  } cases[] = {
      {"within both bounds", "one\ntwo", 100, 5, "one\ntwo", false},
      {"exactly the byte bound", "abcd", 4, 5, "abcd", false},
      {"cut at the line bound", "1\n2\n3\n4", 100, 2, "1\n2", true},
      {"cut at the byte bound", "abcdefgh", 5, 5, "abcde", true},
      {"never inside a character", "ab" + euro + euro, 4, 5, "ab", true},
      {"the byte bound before the line bound", "aaaa\nb\nc", 3, 2, "aaa", true},
      {"empty", "", 10, 1, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TextHead head = text_head(c.text, c.most_bytes, c.most_lines);
    EXPECT_EQ(head.head, c.head);
    EXPECT_EQ(head.cut, c.cut);
    EXPECT_EQ(head.total_bytes, c.text.size());
  }
  EXPECT_EQ(cut_note(text_head(std::string(10'485'760, 'x'))), "Cut for display: 65,536 of 10,485,760 bytes shown");
  EXPECT_EQ(row_head("first line\nsecond"), "first line");
  EXPECT_EQ(row_head(std::string(5000, 'y')).size(), 1024u);
}
