/*
 * Draws the "?" sheet: a dimmed veil over the window and a centred card listing each key binding
 * whose keys text is set, in the table's order, and builds one accessibility node whose
 * description repeats those rows, one per line. Drawing stores the card's rectangle in
 * view.shortcuts_rect and the node reads it from there, so the node's rectangle is the one from
 * the last draw.
 */
#include "ui/shortcut_sheet.h"

#include <algorithm>
#include <ranges>

#include "ui/draw_util.h"

namespace selvane::ui {
namespace {

namespace paint = vanto_ui::paint;
namespace surface = vanto_ui::surface;

bool described(const KeyBinding& row) { return row.keys != nullptr; }

}  // namespace

void draw_shortcut_sheet(Frame& f, const Rect& w, ViewState& view, std::span<const KeyBinding> keys) {
  const auto& th = f.theme;
  paint::fill_rect(f.scene, f.transform, w, Color::black().with_alpha(0.5));
  const double row = 26, width = std::min(w.width() - 32, 560.0);
  // A 64 header, 26 per described row and 16 at the foot: 5 rows give 210. Width is at most 560
  // and 32 narrower than the window.
  const double height = 64 + row * static_cast<double>(std::ranges::count_if(keys, described)) + 16;
  // Centred, but never nearer than 16 to the window's top when the list is taller than the window.
  const double x0 = w.x0 + (w.width() - width) / 2, y0 = w.y0 + std::max((w.height() - height) / 2, 16.0);
  view.shortcuts_rect = {x0, y0, x0 + width, y0 + height};
  surface::card(f.scene, f.transform, view.shortcuts_rect, th.page, 12, th);
  text(f, "Keyboard shortcuts", x0 + 24, y0 + 20, ui_style(16, 2), th.text);
  double y = y0 + 60;
  for (const KeyBinding& s : keys | std::views::filter(described)) {
    // Keys get a 150-wide column; descriptions start at 184 and run to 24 from the card's right
    // edge.
    text_fit(f, s.keys, x0 + 24, y, mono(12), th.accent, 150);
    text_fit(f, s.what, x0 + 184, y, ui_style(12.5), th.text, width - 184 - 24);
    y += row;
  }
}

vanto_ui::a11y::AccessNode shortcut_sheet_accessibility(const ViewState& view, std::span<const KeyBinding> keys) {
  vanto_ui::a11y::AccessNode node;
  node.role = vanto_ui::a11y::Role::StaticText;
  node.id = "git.shortcuts";
  node.name = "Keyboard shortcuts";
  for (const KeyBinding& s : keys | std::views::filter(described))
    node.description += std::string(s.keys) + ": " + s.what + "\n";
  node.rect = view.shortcuts_rect;
  return node;
}

}  // namespace selvane::ui
