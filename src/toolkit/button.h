#pragma once
// Push buttons painted in place: the caller keeps the rectangle for hit tests.

#include <string_view>

#include "toolkit/frame.h"

namespace vanto_ui {

struct Button {
  // Tones: 0 neutral, 1 accent, 2 destructive, 4 destructive at rest (a quiet
  // button that turns red on hover). Size codes: 2 regular, 1 compact.
  static void paint(Frame& f, int kind, double radius, std::string_view label, const Rect& rect, bool hover,
                    bool disabled, double label_size, int size_code, int tone);
};

struct Avatar {
  // Up to two initials, upper case: "Ada Lovelace" gives "AL", "ada" gives "A".
  static std::string initials_for_name(std::string_view name);
  static void draw_at(Frame& f, Point top_left, double size, Color color, std::string_view initials);
};

}  // namespace vanto_ui
