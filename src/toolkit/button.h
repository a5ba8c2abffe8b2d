#pragma once
// Push buttons painted in place: the caller keeps the rectangle for hit tests.

#include <string_view>

#include "toolkit/frame.h"

namespace vanto_ui {

// The numbers are the codes callers have always passed; they stay stable.
enum class ButtonKind : int { Push = 1 };                  // the filled push button, the only kind so far
enum class ButtonSize : int { Compact = 1, Regular = 2 };  // Regular draws a bolder label
enum class ButtonTone : int {
  Neutral = 0,
  Accent = 1,
  Destructive = 2,
  DestructiveAtRest = 4,  // a quiet button that turns red on hover
};

struct Button {
  static void paint(Frame& f, ButtonKind kind, double radius, std::string_view label, const Rect& rect, bool hover,
                    bool disabled, double label_size, ButtonSize size, ButtonTone tone);
};

struct Avatar {
  // Up to two initials, upper case: "Ada Lovelace" gives "AL", "ada" gives "A".
  static std::string initials_for_name(std::string_view name);
  static void draw_at(Frame& f, Point top_left, double size, Color color, std::string_view initials);
};

}  // namespace vanto_ui
