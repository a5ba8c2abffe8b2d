#include "ui/draw_util.h"

namespace selvane::ui {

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

const char* area_name(uint8_t area) {
  switch (area) {
    case 0: return "Staged";
    case 1: return "Unstaged";
    default: return "Untracked";
  }
}

}  // namespace selvane::ui
