/*
 * Keeps the picked lines of one shown diff sorted and edits them by click, toggle, run and
 * keyboard step. Each edit first checks pickable, so only added or removed lines strictly inside a
 * hunk enter the list. adopt resets the selection when the diff on screen changes, and
 * positions_in_hunk turns the kept indexes into offsets after a hunk's header line for the line
 * actions.
 */
#include "app/line_selection.h"

#include <algorithm>

namespace selvane::app {

// Binary search relies on lines staying ascending, which toggle keeps by inserting at lower_bound
// and pick_run by walking upward.
bool LineSelection::has(size_t line) const { return std::binary_search(lines.begin(), lines.end(), line); }

bool pickable(const FileDiff& diff, size_t line) {
  if (line >= diff.lines.size()) return false;
  const DiffLine& l = diff.lines[line];
  if (l.kind != DiffLineKind::Added && l.kind != DiffLineKind::Removed) return false;
  // Strictly after first_line (the hunk's "@@" line, as positions_in_hunk counts) and before
  // end_line.
  return l.hunk < diff.hunks.size() && line > diff.hunks[l.hunk].first_line && line < diff.hunks[l.hunk].end_line;
}

void adopt(LineSelection& selection, const FileDiff& diff, uint8_t area, uint64_t digest) {
  if (selection.belongs_to(diff.path, area, digest)) return;
  selection = LineSelection{diff.path, area, digest, {}, std::nullopt, std::nullopt};
}

void pick_only(LineSelection& selection, const FileDiff& diff, size_t line) {
  if (!pickable(diff, line)) return;
  const bool only_this = selection.lines.size() == 1 && selection.lines.front() == line;
  selection.lines.clear();
  if (!only_this) selection.lines.push_back(line);
  selection.cursor = selection.anchor = line;
}

void toggle(LineSelection& selection, const FileDiff& diff, size_t line) {
  if (!pickable(diff, line)) return;
  auto& lines = selection.lines;
  const auto at = std::lower_bound(lines.begin(), lines.end(), line);
  if (at != lines.end() && *at == line)
    lines.erase(at);
  else
    lines.insert(at, line);
  selection.cursor = selection.anchor = line;
}

void pick_run(LineSelection& selection, const FileDiff& diff, size_t line) {
  if (!pickable(diff, line)) return;
  const size_t from = selection.anchor.value_or(line);
  selection.lines.clear();
  for (size_t i = std::min(from, line); i <= std::max(from, line); ++i)
    if (pickable(diff, i)) selection.lines.push_back(i);
  selection.anchor = from;
  selection.cursor = line;
}

std::optional<size_t> next_pickable(const LineSelection& selection, const FileDiff& diff, int step) {
  const size_t n = diff.lines.size();
  if (!selection.cursor) {
    for (size_t i = 0; i < n; ++i)
      if (pickable(diff, i)) return i;
    return std::nullopt;
  }
  // At either end the loop finds no pickable line and the cursor itself is returned.
  for (size_t i = *selection.cursor; step > 0 ? i + 1 < n : i > 0;) {
    i = step > 0 ? i + 1 : i - 1;
    if (pickable(diff, i)) return i;
  }
  return selection.cursor;
}

std::vector<size_t> positions_in_hunk(const LineSelection& selection, const FileDiff& diff, size_t hunk) {
  std::vector<size_t> out;
  if (hunk >= diff.hunks.size()) return out;
  const DiffHunk& h = diff.hunks[hunk];
  for (size_t line : selection.lines)
    if (line > h.first_line && line < h.end_line) out.push_back(line - h.first_line - 1);
  return out;
}

}  // namespace selvane::app
