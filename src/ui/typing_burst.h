#pragma once
// Keys typed fast into a text field go on arriving for a moment after the
// field lost the focus to something the user did not do themselves (Enter
// creating a branch or opening a path, a script): they were meant for the
// field, and run as the screen's single-key commands they would switch the
// diff layout, stage a file or change the screen. A key without Ctrl, Alt
// or Meta that arrives within kGap of the key before it, in a burst that
// began in a field, is swallowed: neither typed nor a command. Leaving the
// field by Escape, Tab or a click is the user's own and ends the burst.

#include <chrono>
#include <optional>

#include "toolkit/events.h"

namespace selvane::ui {

class TypingBurst {
 public:
  using Clock = std::chrono::steady_clock;
  // Longer than the pause between the keys of fast typing and shorter than a
  // deliberate stop to look at the window.
  static constexpr Clock::duration kGap = std::chrono::milliseconds(1000);

  // A key reached a focused field.
  void typed(Clock::time_point at) { last_ = at; }
  void ended() { last_.reset(); }
  // A key with no field focused: true when it belongs to the burst (which
  // it then carries on).
  bool swallows(const vanto_ui::KeyEvent& key, Clock::time_point at);

 private:
  std::optional<Clock::time_point> last_;
};

}  // namespace selvane::ui
