#include "ui/typing_burst.h"

namespace selvane::ui {

bool TypingBurst::swallows(const vanto_ui::KeyEvent& key, Clock::time_point at) {
  if (!last_ || key.mods.ctrl || key.mods.alt || key.mods.meta) return false;
  if (at - *last_ >= kGap) {
    last_.reset();
    return false;
  }
  // Escape is the user stopping: swallowed, but nothing after it is.
  if (key.key == vanto_ui::Key::Escape)
    last_.reset();
  else
    last_ = at;
  return true;
}

}  // namespace selvane::ui
