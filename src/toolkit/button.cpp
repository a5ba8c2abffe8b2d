/*
 * Paints buttons and avatars straight into a frame's scene. Button::paint picks colours by tone,
 * dims them when disabled, draws the shape, then a centred label elided to fit. Avatar builds
 * initials from a name and draws them in a filled circle.
 */
#include "toolkit/button.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace vanto_ui {

void Button::paint(Frame& f, ButtonKind kind, double radius, std::string_view label, const Rect& rect, bool hover,
                   bool disabled, double label_size, ButtonSize size, ButtonTone tone) {
  (void)kind;  // one kind of button so far: the filled push button
  if (rect.is_empty()) return;
  const Theme& th = f.theme;
  Color fill, text;
  bool outlined = false;
  // Filled tones darken on hover by mixing with black at 0.12; outlined tones mix the page colour
  // with the danger or text colour instead.
  switch (tone) {
    case ButtonTone::Accent:
      fill = hover ? mix(th.accent, Color::black(), 0.12) : th.accent;
      text = Color::white();
      break;
    case ButtonTone::Destructive:
      fill = hover ? mix(th.danger, Color::black(), 0.12) : th.danger;
      text = Color::white();
      break;
    case ButtonTone::DestructiveAtRest:
      fill = hover ? mix(th.page, th.danger, 0.12) : th.page;
      text = th.danger;
      outlined = true;
      break;
    case ButtonTone::Neutral:
      fill = hover ? mix(th.page, th.text, 0.06) : th.page;
      text = th.text;
      outlined = true;
      break;
  }
  if (disabled) {
    fill = mix(fill, th.surface, 0.55);
    // The text is mixed with the already dimmed fill, so a disabled label also loses contrast with
    // its own background.
    text = mix(text, fill, 0.45);
  }
  // Outlined tones are drawn as a card with the theme; filled tones as a plain rounded fill.
  if (outlined)
    surface::card(f.scene, f.transform, rect, fill, radius, th);
  else
    paint::fill_round(f.scene, f.transform, rect, fill, radius);
  // Regular buttons use label weight 2, every other size weight 1.
  const int weight = size == ButtonSize::Regular ? 2 : 1;
  const Size s = f.text.measure_weighted(label, label_size, weight);
  // Six units of margin per side: a 100-wide button gives room 88, a label measuring 95 is elided,
  // and w becomes 88 for centring.
  const double room = rect.width() - 12;
  const std::string shown =
      s.w > room ? f.text.elide_to_width_weighted(label, label_size, weight, room) : std::string(label);
  const double w = std::min(s.w, room);
  f.text.draw_text_weighted(f.scene, f.transform, shown,
                            {rect.x0 + (rect.width() - w) / 2, rect.y0 + (rect.height() - s.h) / 2}, label_size, weight,
                            text);
}

std::string Avatar::initials_for_name(std::string_view name) {
  // Words are split at blanks and the usual name punctuation; the initials are
  // the first character of the first and of the last word.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && std::strchr(" \t-._", name[i]) != nullptr) ++i;
    const size_t start = i;
    while (i < name.size() && std::strchr(" \t-._", name[i]) == nullptr) ++i;
    if (i > start) words.push_back(name.substr(start, i - start));
  }
  // ASCII first letters are uppercased; otherwise the lead byte picks a UTF-8 length of 2, 3 or 4,
  // clipped to the word, kept as it is.
  auto first_char = [](std::string_view word) {
    const auto c = static_cast<unsigned char>(word[0]);
    if (c < 0x80) return std::string(1, static_cast<char>(std::toupper(c)));
    const size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return std::string(word.substr(0, std::min(len, word.size())));
  };
  // An empty name, or one of separators only, gives "?"; a single word gives one initial.
  if (words.empty()) return "?";
  std::string out = first_char(words.front());
  if (words.size() > 1) out += first_char(words.back());
  return out;
}

void Avatar::draw_at(Frame& f, Point top_left, double size, Color color, std::string_view initials) {
  const Rect r{top_left.x, top_left.y, top_left.x + size, top_left.y + size};
  // A radius of half the size turns the square into a circle.
  paint::fill_round(f.scene, f.transform, r, color, size / 2);
  // Initials are 0.42 of the avatar size at weight 2, centred by their measured size.
  const double text_size = size * 0.42;
  const Size s = f.text.measure_weighted(initials, text_size, 2);
  f.text.draw_text_weighted(f.scene, f.transform, initials, {r.x0 + (size - s.w) / 2, r.y0 + (size - s.h) / 2},
                            text_size, 2, Color::white());
}

}  // namespace vanto_ui
