#pragma once
// The two themes: one colour per role the views name, and the spacing values.

#include <array>
#include <string_view>

#include "toolkit/geometry.h"

namespace vanto_ui {

enum class ThemeKind { Light, Dark };

struct Theme {
  ThemeKind kind = ThemeKind::Light;
  Color page, surface, surface_edge, text, text_muted, text_subtle, text_body, accent, positive, warning, danger, info,
      well, border, code_accent, lane_extra_1, lane_extra_2;
  std::array<Color, 6> categorical{};
  double space_pad = 12, space_gap = 8, space_row = 4, min_text_width = 40;

  static const Theme& light();
  static const Theme& dark();
  static const Theme& of(ThemeKind kind) { return kind == ThemeKind::Dark ? dark() : light(); }
};

// Blends `top` over `bottom` by `amount` (0 gives bottom, 1 gives top).
Color mix(Color bottom, Color top, double amount);
// WCAG contrast ratio of two opaque colours (1 to 21).
double contrast_ratio(Color a, Color b);

namespace Colors {
// Avatar and label colours, index 0 to 5 (wraps).
Color categorical(const Theme& theme, size_t index);
// A tint of the accent over the page: 0.72 marks a selected row, 0.35 a divider.
Color lift(const Theme& theme, double amount);
}  // namespace Colors

}  // namespace vanto_ui
