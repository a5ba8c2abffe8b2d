/*
 * Builds the light and dark themes once each on first use, and provides colour arithmetic over
 * them. mix blends one colour over another, contrast_ratio compares two colours by relative
 * luminance, and the Colors helpers pick a categorical colour or a tint of the accent over the
 * page.
 */
#include "toolkit/theme.h"

#include <cmath>

namespace vanto_ui {
namespace {

// Each colour role is set from a hex value; the spacing fields keep their defaults from the
// struct.
Theme make_light() {
  Theme t;
  t.kind = ThemeKind::Light;
  t.page = Color::rgb(0xFFFFFF);
  t.surface = Color::rgb(0xF6F8FA);
  t.surface_edge = Color::rgb(0xD1D9E0);
  t.text = Color::rgb(0x1F2328);
  t.text_muted = Color::rgb(0x59636E);
  t.text_subtle = Color::rgb(0x818B98);
  t.text_body = Color::rgb(0x31373D);
  t.accent = Color::rgb(0x0969DA);
  t.positive = Color::rgb(0x1A7F37);
  t.warning = Color::rgb(0x9A6700);
  t.danger = Color::rgb(0xCF222E);
  t.info = Color::rgb(0x0550AE);
  // Darker than the selected-row tint, so that a branch label on a selected
  // history row still stands out.
  t.well = Color::rgb(0xD0D7DE);
  t.border = Color::rgb(0xD1D9E0);
  t.code_accent = Color::rgb(0x8250DF);
  t.lane_extra_1 = Color::rgb(0xBF3989);
  t.lane_extra_2 = Color::rgb(0xBC4C00);
  t.categorical = {Color::rgb(0x0969DA), Color::rgb(0x1A7F37), Color::rgb(0x8250DF),
                   Color::rgb(0xBC4C00), Color::rgb(0xBF3989), Color::rgb(0x1B7C83)};
  return t;
}

Theme make_dark() {
  Theme t;
  t.kind = ThemeKind::Dark;
  t.page = Color::rgb(0x0D1117);
  t.surface = Color::rgb(0x151B23);
  t.surface_edge = Color::rgb(0x3D444D);
  t.text = Color::rgb(0xF0F6FC);
  t.text_muted = Color::rgb(0x9198A1);
  t.text_subtle = Color::rgb(0x656C76);
  t.text_body = Color::rgb(0xD1D7E0);
  t.accent = Color::rgb(0x1F6FEB);
  t.positive = Color::rgb(0x3FB950);
  t.warning = Color::rgb(0xD29922);
  t.danger = Color::rgb(0xF85149);
  t.info = Color::rgb(0x58A6FF);
  t.well = Color::rgb(0x262C36);
  t.border = Color::rgb(0x3D444D);
  t.code_accent = Color::rgb(0xBC8CFF);
  t.lane_extra_1 = Color::rgb(0xDB61A2);
  t.lane_extra_2 = Color::rgb(0xF0883E);
  t.categorical = {Color::rgb(0x4493F8), Color::rgb(0x3FB950), Color::rgb(0xBC8CFF),
                   Color::rgb(0xF0883E), Color::rgb(0xDB61A2), Color::rgb(0x39C5CF)};
  return t;
}

double channel_luminance(uint8_t c) {
  const double v = c / 255.0;
  // Undoes the sRGB transfer curve per channel: linear below the 0.03928 threshold and a 2.4 power
  // above it, giving 0 for 0 and 1 for 255.
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(Color c) {
  return 0.2126 * channel_luminance(c.r) + 0.7152 * channel_luminance(c.g) + 0.0722 * channel_luminance(c.b);
}

}  // namespace

const Theme& Theme::light() {
  // The function-local static is built on the first call, and later calls return the same object.
  static const Theme theme = make_light();
  return theme;
}

const Theme& Theme::dark() {
  static const Theme theme = make_dark();
  return theme;
}

Color mix(Color bottom, Color top, double amount) {
  // The weight is amount, clamped to 0..1, times top's alpha, and the result keeps bottom's alpha;
  // amount 0.5 with an opaque top blends 0 toward 255 to lround(127.5) = 128.
  const double t = std::clamp(amount, 0.0, 1.0) * (top.a / 255.0);
  auto blend = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
  return {blend(bottom.r, top.r), blend(bottom.g, top.g), blend(bottom.b, top.b), bottom.a};
}

double contrast_ratio(Color a, Color b) {
  const double la = luminance(a), lb = luminance(b);
  // Adding 0.05 to both luminances bounds the ratio: white on black gives 1.05 / 0.05 = 21, and
  // equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace Colors {

// The index wraps over the 6 entries, so index 7 gives entry 1.
Color categorical(const Theme& theme, size_t index) { return theme.categorical[index % theme.categorical.size()]; }

Color lift(const Theme& theme, double amount) {
  // The accent at 0.16·amount over the page: visible as a selection at 0.72,
  // quiet enough for a 1-pixel divider at 0.35, in both themes.
  return mix(theme.page, theme.accent, 0.16 * amount + (theme.kind == ThemeKind::Dark ? 0.04 * amount : 0.0));
}

}  // namespace Colors
}  // namespace vanto_ui
