#pragma once
// Input events as the application receives them, in logical pixels.

#include <string>
#include <variant>

namespace vanto_ui {

enum class Key {
  Character,  // `text` holds what was typed (also input-method commits)
  Enter,
  Escape,
  Backspace,
  Delete,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  Tab,
  PageUp,
  PageDown,
  Other
};

struct Modifiers {
  bool shift = false, ctrl = false, alt = false, meta = false;
  bool operator==(const Modifiers&) const = default;
};

struct KeyEvent {
  Key key = Key::Other;
  std::string text;
  Modifiers mods;
  bool pressed = true;  // false for a release
};

enum class PointerKind { Move, Press, Release };
struct PointerEvent {
  PointerKind kind = PointerKind::Move;
  double x = 0, y = 0;
  int button = 1;  // 1 primary, 2 secondary, 3 middle
  int clicks = 1;  // 2 for the second press of a double click
  Modifiers mods;
};

struct ScrollEvent {
  double x = 0, y = 0;
  double dx = 0, dy = 0;  // positive dy scrolls up
  bool in_lines = false;  // deltas count lines, not pixels
};

using Event = std::variant<KeyEvent, PointerEvent, ScrollEvent>;

}  // namespace vanto_ui
