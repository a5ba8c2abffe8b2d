/*
 * Shared drawing and naming helpers: a check box that paints itself and returns its press area,
 * the letter, colour and name shown for a change kind or area, and a file's accessibility id.
 */
#include "ui/draw_util.h"

#include "repo/text.h"
#include "toolkit/scene.h"

namespace selvane::ui {

vanto_ui::Rect draw_check_box(Frame& f, double x, double top, double height, std::string_view label, bool on) {
  namespace paint = vanto_ui::paint;
  const auto& th = f.theme;
  const double side = 14;
  // The 14-pixel box is centred in the row: with height 30 it spans top+8 to top+22.
  const vanto_ui::Rect box{x, top + (height - side) / 2, x + side, top + (height + side) / 2};
  if (on) {
    paint::fill_round(f.scene, f.transform, box, th.accent, 3);
    text(f, "\u2713", box.x0 + (side - text_width(f, "\u2713", ui_style(11, 2))) / 2,
         centred_top(f, ui_style(11, 2), box.y0, side), ui_style(11, 2), Color::white());
  } else {
    vanto_ui::surface::card(f.scene, f.transform, box, th.page, 3, th);
  }
  const auto st = ui_style(11.5, 1);
  const double lw = text_width(f, label, st);
  text(f, label, box.x1 + 6, centred_top(f, st, top, height), st, on ? th.text : th.text_muted);
  // The press area reaches 2 pixels past the box's left edge and the label's right end, and covers
  // the row's full height.
  return {box.x0 - 2, top, box.x1 + 6 + lw + 2, top + height};
}

const char* kind_letter(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Added: return "A";
    case ChangeKind::Modified: return "M";
    case ChangeKind::Deleted: return "D";
    case ChangeKind::Renamed: return "R";
    case ChangeKind::Untracked: return "?";
    case ChangeKind::Conflicted: return "!";
  }
  return "?";
}

Color kind_color(const vanto_ui::Theme& t, ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Added:
    case ChangeKind::Untracked: return t.positive;
    case ChangeKind::Modified: return t.warning;
    case ChangeKind::Deleted:
    case ChangeKind::Conflicted: return t.danger;
    case ChangeKind::Renamed: return t.info;
  }
  return t.text;
}

// Only 0 and 1 have their own names; every other value, even an out-of-range one, reads as
// Untracked.
const char* area_name(uint8_t area) {
  switch (area) {
    case 0: return "Staged";
    case 1: return "Unstaged";
    default: return "Untracked";
  }
}

std::string file_element_id(std::string_view head, std::string_view path) {
  if (is_valid_utf8(path)) return std::string(head) + ":" + std::string(path);
  return std::string(head) + ".hex:" + hex_of_bytes(path);
}

}  // namespace selvane::ui
