/*
 * Drives a TextEdit with scripted key events and checks its text, caret and anchor, all of which
 * are byte offsets into UTF-8 text. Each case loads its start text with set_text, which leaves the
 * caret at the end, and then feeds every key through apply_key with the case's multi-line flag. A
 * second test places the caret at raw byte offsets and selects a word by offset, checking that
 * positions snap to character starts and clamp to the text's end.
 */
#include <gtest/gtest.h>

#include "toolkit/text_edit.h"

using namespace vanto_ui;

namespace {

// Ctrl shortcuts are built as Character keys too, so "select all" is ch("a", kCtrl).
KeyEvent ch(const std::string& text, Modifiers mods = {}) { return {Key::Character, text, mods, true}; }
KeyEvent key(Key k, Modifiers mods = {}) { return {k, "", mods, true}; }
// The Modifiers fields are positional: kShift sets the first, kCtrl the second, and kCtrlShift
// sets both.
constexpr Modifiers kShift{true, false, false, false};
constexpr Modifiers kCtrl{false, true, false, false};
constexpr Modifiers kCtrlShift{true, true, false, false};

}  // namespace

TEST(TextEdit, KeySequences) {
  const struct {
    const char* name;
    const char* start;  // initial text, caret at its end
    std::vector<KeyEvent> keys;
    bool multi_line;
    const char* text;
    // When caret and anchor differ, the selection spans the bytes between them. For example,
    // "shift-left selects" on "abcd" ends with caret 2 and anchor 4.
    size_t caret;
    size_t anchor;
  } cases[] = {
      {"typing", "", {ch("a"), ch("b"), ch("c")}, false, "abc", 3, 3},
      {"backspace", "abc", {key(Key::Backspace)}, false, "ab", 2, 2},
      {"backspace at start", "abc", {key(Key::Home), key(Key::Backspace)}, false, "abc", 0, 0},
      {"delete forward", "abc", {key(Key::Home), key(Key::Delete)}, false, "bc", 0, 0},
      {"left then insert", "ac", {key(Key::Left), ch("b")}, false, "abc", 2, 2},
      {"shift-left selects", "abcd", {key(Key::Left, kShift), key(Key::Left, kShift)}, false, "abcd", 2, 4},
      {"typing replaces selection",
       "abcd",
       {key(Key::Left, kShift), key(Key::Left, kShift), ch("X")},
       false,
       "abX",
       3,
       3},
      {"left collapses selection", "abcd", {key(Key::Home, kShift), key(Key::Left)}, false, "abcd", 0, 0},
      {"home and end", "abc", {key(Key::Home), ch(">"), key(Key::End), ch("<")}, false, ">abc<", 5, 5},
      {"word jumps", "one two three", {key(Key::Left, kCtrl), key(Key::Left, kCtrl)}, false, "one two three", 4, 4},
      {"word select", "one two", {key(Key::Left, kCtrlShift)}, false, "one two", 4, 7},
      {"ctrl-backspace deletes a word", "one two", {key(Key::Backspace, kCtrl)}, false, "one ", 4, 4},
      {"ctrl-delete deletes a word", "one two", {key(Key::Home), key(Key::Delete, kCtrl)}, false, " two", 0, 0},
      {"select all", "abc", {ch("a", kCtrl)}, false, "abc", 3, 0},
      {"multi-byte left/backspace",
       "h\xC3\xA9\xE2\x82\xAC",
       {key(Key::Backspace), key(Key::Left), ch("x")},
       false,
       "hx\xC3\xA9",
       2,
       2},
      {"emoji is one character", "a\xF0\x9F\x98\x80", {key(Key::Left, kShift)}, false, "a\xF0\x9F\x98\x80", 1, 5},
      {"enter breaks a multi-line input", "ab", {key(Key::Left), key(Key::Enter)}, true, "a\nb", 2, 2},
      {"ctrl-enter is left to the application", "a", {key(Key::Enter, kCtrl)}, true, "a", 1, 1},
      {"enter on one line is left to the application", "a", {key(Key::Enter)}, false, "a", 1, 1},
      {"shift-enter breaks a multi-line input", "ab", {key(Key::Left), key(Key::Enter, kShift)}, true, "a\nb", 2, 2},
      {"shift-enter does nothing on one line", "ab", {key(Key::Enter, kShift)}, false, "ab", 2, 2},
      {"up and down keep the column", "abc\nd\nefgh", {key(Key::Up), key(Key::Up)}, true, "abc\nd\nefgh", 1, 1},
      {"down from the first line",
       "abcd\nef",
       {key(Key::Home, kCtrl), key(Key::Right), key(Key::Right), key(Key::Right), key(Key::Down)},
       true,
       "abcd\nef",
       7,
       7},
      {"home is the line start", "ab\ncd", {key(Key::Home), ch("-")}, true, "ab\n-cd", 4, 4},
  };
  // Offsets count bytes. In "multi-byte left/backspace", the start is h, é (2 bytes) and € (3
  // bytes), 6 bytes in all. Backspace removes the €, leaving the caret at 3. Left steps over é to
  // 1, and x is inserted there, so the caret ends at 2. In "down from the first line", the caret
  // at column 3 drops to the two-byte line "ef" and clamps to its end: 5 + 2 = 7.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextEdit edit;
    edit.set_text(c.start);
    // The flag decides whether Enter and Shift-Enter insert a newline or are left unhandled.
    for (const auto& k : c.keys) edit.apply_key(k, c.multi_line);
    EXPECT_EQ(edit.text(), c.text);
    EXPECT_EQ(edit.caret(), c.caret);
    EXPECT_EQ(edit.anchor(), c.anchor);
  }
}

TEST(TextEdit, PlacementSnapsToCharacterBoundariesAndWordsSelect) {
  TextEdit edit;
  edit.set_text("x\xE2\x82\xACy");  // x€y
  // The euro sign occupies bytes 1 to 3, so offset 2 snaps back to its first byte, 1.
  edit.place(2, Extend::Move);      // inside the euro sign
  EXPECT_EQ(edit.caret(), 1u);
  // Past the end, the offset clamps to the text length: 1 + 3 + 1 = 5.
  edit.place(99, Extend::Move);
  EXPECT_EQ(edit.caret(), 5u);
  edit.set_text("foo bar_baz qux");
  // Offset 6 falls inside "bar_baz" (bytes 4 to 10). The underscore joins the two halves into one
  // word, so the whole of it is selected.
  edit.select_word_at(6);
  EXPECT_EQ(edit.selected_text(), "bar_baz");
}
