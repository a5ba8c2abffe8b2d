/*
 * Carries the changes selection across a re-read. mark_selection records the area, row, every path
 * of that list as shown, and the selected hunk's body lines. keep_selection looks the path up in
 * the fresh list and, when found, keep_hunk finds the hunk again by its body. When the path has
 * left the list, the selection moves to a surviving neighbour. When the list is empty, it moves to
 * the list now holding the path, else to the first non-empty list.
 */
#include "app/selection_keeping.h"

#include <algorithm>
#include <unordered_map>

namespace selvane::app {

namespace {

// Reads the hunk's body, skipping its header at first_line and stopping at end_line or at the end
// of diff.lines, whichever comes first.
std::vector<std::pair<DiffLineKind, std::string>> lines_of(const FileDiff& diff, size_t hunk) {
  std::vector<std::pair<DiffLineKind, std::string>> lines;
  const DiffHunk& h = diff.hunks[hunk];
  for (size_t i = h.first_line + 1; i < h.end_line && i < diff.lines.size(); ++i)
    lines.emplace_back(diff.lines[i].kind, diff.lines[i].text);
  return lines;
}

bool same_lines(const FileDiff& diff, size_t hunk, const std::vector<std::pair<DiffLineKind, std::string>>& lines) {
  const DiffHunk& h = diff.hunks[hunk];
  // A hunk with an empty range, a range past the diff's lines, or a body of another length never
  // matches, so the loop below stays in range.
  if (h.end_line <= h.first_line || h.end_line - h.first_line - 1 != lines.size() || h.end_line > diff.lines.size())
    return false;
  for (size_t k = 0; k < lines.size(); ++k) {
    const DiffLine& line = diff.lines[h.first_line + 1 + k];
    if (line.kind != lines[k].first || line.text != lines[k].second) return false;
  }
  return true;
}

// The hunk of `diff` that is the marked one (the nearest, when the same
// lines appear twice), else the one that took its place.
void keep_hunk(const SelectionMark& mark, const FileDiff* diff, KeptSelection& kept) {
  if (!mark.hunk || diff == nullptr || diff->hunks.empty()) return;
  std::optional<size_t> best;
  for (size_t h = 0; h < diff->hunks.size(); ++h) {
    if (!same_lines(*diff, h, mark.hunk_lines)) continue;
    const auto distance = [&](size_t x) { return x > *mark.hunk ? x - *mark.hunk : *mark.hunk - x; };
    // Example: marked hunk 3 with matching bodies at hunks 1 and 4 gives distances 2 and 1, so
    // hunk 4; on a tie the earlier hunk stays, as only a smaller distance replaces it.
    if (!best || distance(h) < distance(*best)) best = h;
  }
  kept.same_hunk = best.has_value();
  // With no match, the old number is clamped to the last hunk: marked hunk 3 in a diff of 2 hunks
  // gives hunk 1.
  kept.hunk = best.value_or(std::min(*mark.hunk, diff->hunks.size() - 1));
}

KeptSelection row(uint8_t area, size_t index) {
  KeptSelection kept;
  kept.area = area;
  kept.index = index;
  return kept;
}

}  // namespace

uint8_t first_nonempty_area(const RepoSnapshot& s) {
  for (ChangeArea area : kChangeAreas)
    if (!s.changes(area).empty()) return static_cast<uint8_t>(area);
  return kNoSelection;
}

SelectionMark mark_selection(const RepoSnapshot& shown, uint8_t area, size_t index, std::optional<size_t> hunk) {
  SelectionMark mark;
  const auto which = change_area(area);
  // An unknown area or an index past the list leaves the mark at kNoSelection, which
  // keep_selection sends to the first non-empty list.
  if (!which || index >= shown.changes(*which).size()) return mark;
  mark.area = area;
  mark.index = index;
  for (const FileChange& change : shown.changes(*which)) mark.rows.push_back(change.path);
  const FileDiff* diff = shown.diff_for(mark.rows[index], area == 0);
  if (hunk && diff != nullptr && *hunk < diff->hunks.size()) {
    mark.hunk = hunk;
    mark.hunk_lines = lines_of(*diff, *hunk);
  }
  return mark;
}

KeptSelection keep_selection(const SelectionMark& mark, const RepoSnapshot& fresh) {
  KeptSelection kept;
  const auto which = change_area(mark.area);
  if (!which || mark.index >= mark.rows.size()) {
    kept.area = first_nonempty_area(fresh);
    return kept;
  }
  const std::vector<FileChange>& list = fresh.changes(*which);
  // The keys view the strings of the list inside fresh, which outlives the map.
  std::unordered_map<std::string_view, size_t> row_of;
  row_of.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) row_of.emplace(list[i].path, i);
  const std::string& path = mark.rows[mark.index];

  if (const auto it = row_of.find(path); it != row_of.end()) {
    kept = row(mark.area, it->second);
    kept.same_file = true;
    keep_hunk(mark, fresh.diff_for(path, mark.area == 0), kept);
    return kept;
  }
  if (!list.empty()) {
    // The neighbours as they were shown, the ones after first: rows made
    // meanwhile elsewhere in the list do not pull the selection to them.
    for (size_t k = mark.index + 1; k < mark.rows.size(); ++k)
      if (const auto it = row_of.find(mark.rows[k]); it != row_of.end()) return row(mark.area, it->second);
    // Counts down from index - 1 to 0; the post-decrement test stops before wrapping below zero.
    for (size_t k = mark.index; k-- > 0;)
      if (const auto it = row_of.find(mark.rows[k]); it != row_of.end()) return row(mark.area, it->second);
    return row(mark.area, std::min(mark.index, list.size() - 1));
  }
  // The marked list is empty here, so the path can only be found in another list.
  for (ChangeArea area : kChangeAreas) {
    const auto& other = fresh.changes(area);
    const auto it = std::find_if(other.begin(), other.end(), [&](const FileChange& c) { return c.path == path; });
    if (it != other.end()) return row(static_cast<uint8_t>(area), static_cast<size_t>(it - other.begin()));
  }
  kept.area = first_nonempty_area(fresh);
  return kept;
}

}  // namespace selvane::app
