#pragma once
// Text from outside (names, paths, messages, error texts) made harmless where
// it is shown. A control character can move a terminal's cursor or recolour
// it; a bidirectional override makes "txt.exe" read as "exe.txt"; a newline
// in a name splits its row. Shown, each becomes a visible stand-in instead.

#include <string>
#include <string_view>

namespace vanto_ui {

enum class Newlines { Escape, Keep };

// For the window and accessibility labels: C0 controls and DEL as their
// control pictures (U+2400 + code, U+2421), C1 controls and invisible
// formatting or direction controls as the text "\u202E", invalid UTF-8 as
// U+FFFD. With Newlines::Keep, line feed and tab stay (a message's body).
std::string visible_text(std::string_view text, Newlines newlines = Newlines::Escape);
// Whether visible_text would change `text`: the common case costs no copy.
bool needs_visible_escape(std::string_view text, Newlines newlines = Newlines::Escape);

// For a terminal, as git writes names into its messages: every control
// character (line feed included), direction control and byte that is not
// valid UTF-8 becomes "?".
std::string terminal_text(std::string_view text);

}  // namespace vanto_ui
