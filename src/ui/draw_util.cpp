#include "ui/draw_util.h"

#include "repo/text.h"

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

std::string file_element_id(std::string_view head, std::string_view path) {
  if (is_valid_utf8(path)) return std::string(head) + ":" + std::string(path);
  return std::string(head) + ".hex:" + hex_of_bytes(path);
}

}  // namespace selvane::ui
