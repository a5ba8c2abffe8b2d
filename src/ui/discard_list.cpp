/*
 * Paints the Recently Discarded rows into the Changes panel, one per record in app.discards, and
 * records a Restore hit in view.change_hits for each record that is complete and not yet restored.
 * The caller places whatever follows at the returned y.
 */
#include "ui/discard_list.h"

#include <chrono>

#include "repo/ops/discard_record.h"
#include "toolkit/button.h"
#include "toolkit/format.h"
#include "ui/draw_util.h"

namespace selvane::ui {

double draw_discard_list(Frame& f, const app::SelvaneApp& app, ViewState& view, const Rect& panel, const ListRows& rows,
                         double y) {
  // With no records nothing is drawn and `y` comes back unchanged, so the panel lays out as if the
  // section were absent.
  if (app.discards.empty()) return y;
  const auto& th = f.theme;
  const double px0 = panel.x0, px1 = panel.x1;
  const Rect& region = view.list_region;
  const auto title_style = ui_style(12, 2);
  text_fit(f, "Recently Discarded", px0 + 14, centred_top(f, title_style, y, rows.header), title_style, th.text_muted,
           px1 - px0 - 28);
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  double bottom = y + rows.header;
  for (size_t i = 0; i < app.discards.size(); ++i) {
    const DiscardRecord& d = app.discards[i];
    // Row i's top is the header plus a gap, then i steps of row plus gap; with header 30, row 30
    // and gap 4, row 0 starts at y+34 and row 1 at y+68.
    const double r = y + rows.header + th.space_row + static_cast<double>(i) * (rows.row + th.space_row);
    const double b = r + rows.row;
    // Set before the off-screen skip, so the returned end covers every row, not just the visible
    // ones.
    bottom = b;
    if (b < region.y0 || r > region.y1) continue;
    // Right to left: the control (or why there is none), the age, the paths.
    const auto control_style = ui_style(11, 1);
    double right = px1 - 8;
    if (d.complete && !d.restored) {
      const double w = text_width(f, "Restore", control_style) + 20;
      const Rect button{right - w, r + th.space_row, right, b - th.space_row};
      vanto_ui::Button::paint(f, vanto_ui::ButtonKind::Push, 5, "Restore", button, false, false, 11,
                              vanto_ui::ButtonSize::Compact, vanto_ui::ButtonTone::Neutral);
      // Only the button's part inside the list region is pressable; a fully clipped button records
      // no hit.
      const Rect hit = button.intersect(region);
      if (!hit.is_empty()) view.change_hits.push_back({ChangeHit::Restore, hit, 0, i, d.id});
      right = button.x0 - 8;
    } else {
      // "restored" is checked before "damaged", and "damaged" before "cannot undo".
      const char* why = d.restored ? "restored" : !d.damage.empty() ? "damaged" : "cannot undo";
      const double w = text_width(f, why, ui_style(11));
      text(f, why, right - w, centred_top(f, ui_style(11), r, rows.row), ui_style(11), th.text_muted);
      right -= w + 8;
    }
    const std::string age = vanto_ui::format::relative(now - d.time);
    const double aw = text_width(f, age, ui_style(11));
    text(f, age, right - aw, centred_top(f, ui_style(11), r, rows.row), ui_style(11), th.text_muted);
    right -= aw + 8;
    const auto path_style = ui_style(12.5, 1);
    // A damaged record's names are not to be trusted, nor shown as files.
    text_fit(f, shown(d.damage.empty() ? paths_in_short(d.paths) : d.damage), px0 + 32,
             centred_top(f, path_style, r, rows.row), path_style, d.restored ? th.text_muted : th.text,
             right - (px0 + 32));
    text(f, "\u21b6", px0 + 14, centred_top(f, ui_style(12), r, rows.row), ui_style(12), th.text_muted);
  }
  return bottom + 8;
}

}  // namespace selvane::ui
