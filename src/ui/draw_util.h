#pragma once
// Small drawing helpers shared by the screens.

#include <string>
#include <string_view>

#include "repo/snapshot.h"
#include "toolkit/frame.h"
#include "toolkit/shown_text.h"

namespace selvane::ui {

using vanto_ui::Color;
using vanto_ui::Frame;
using vanto_ui::Point;
using vanto_ui::TextStyle;

inline TextStyle ui_style(double size, int weight = 0) { return TextStyle{size, weight}; }
inline TextStyle mono(double size) { return TextStyle{size, 0}.with_family(vanto_ui::FontFamily::Mono); }

// Line height of a style, measured on "Ag".
inline double line_height(Frame& f, const TextStyle& s) { return f.text.line_height(s); }
inline double text_width(Frame& f, std::string_view t, const TextStyle& s) { return f.text.measure_styled(t, s).w; }

inline void text(Frame& f, std::string_view t, double x, double y, const TextStyle& s, Color c) {
  f.text.draw_text_styled(f.scene, f.transform, t, {x, y}, s, c);
}
// Shortened with an ellipsis to `width` and drawn; returns the drawn width.
inline double text_fit(Frame& f, std::string_view t, double x, double y, const TextStyle& s, Color c, double width) {
  const std::string shown = f.text.elide_to_width_style(t, s, std::max(width, 0.0));
  text(f, shown, x, y, s, c);
  return text_width(f, shown, s);
}
// Text from the repository or the system (a name, a path, a message, an
// error) as the window shows it: controls and direction overrides visible,
// so a newline never splits a row and an override never reverses one.
inline std::string shown(std::string_view t) { return vanto_ui::visible_text(t); }
// A message body keeps its line feeds and tabs.
inline std::string shown_lines(std::string_view t) { return vanto_ui::visible_text(t, vanto_ui::Newlines::Keep); }

// Vertically centred in [top, top + height].
inline double centred_top(Frame& f, const TextStyle& s, double top, double height) {
  return top + (height - line_height(f, s)) / 2;
}

// The first line of a text: a card or list row shows one line of a message.

inline void divider_h(Frame& f, double x0, double x1, double y, Color c) {
  vanto_ui::paint::fill_rect(f.scene, f.transform, {x0, y, x1, y + 1}, c);
}

// A check box with its label at (x, row top), centred in `height`; returns
// the rectangle a press on it should answer (box and label).
vanto_ui::Rect draw_check_box(Frame& f, double x, double top, double height, std::string_view label, bool on);

const char* kind_letter(ChangeKind kind);
Color kind_color(const vanto_ui::Theme& theme, ChangeKind kind);
const char* area_name(uint8_t area);
// The accessibility id of an element that stands for one file: `head` + ":" +
// the path when the path is UTF-8, else `head` + ".hex:" + its bytes in
// hexadecimal. Ids are text (the accessibility bus and scripts carry them),
// and no UTF-8 path gives the second form: two files never share an id, even
// when their shown names are the same.
std::string file_element_id(std::string_view head, std::string_view path);

}  // namespace selvane::ui
