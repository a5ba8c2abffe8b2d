#pragma once
// The lines of the shown diff the user picked for "Stage lines", "Unstage
// lines" and "Discard lines", and the keyboard's line cursor. It belongs to
// one diff as shown (path, side and digest): once the diff on screen is
// another, the picked lines mean nothing and are dropped.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "repo/diff_model.h"

namespace selvane::app {

struct LineSelection {
  std::string path;
  uint8_t area = 255;
  uint64_t digest = 0;           // diff_digest of the diff the lines are in
  std::vector<size_t> lines;     // indexes into FileDiff::lines, ascending
  std::optional<size_t> cursor;  // the keyboard's line, an index into FileDiff::lines
  std::optional<size_t> anchor;  // where Shift+click, Shift+arrows and a drag extend from
  bool operator==(const LineSelection&) const = default;

  bool has(size_t line) const;
  // Whether it belongs to this diff as shown; false drops nothing.
  bool belongs_to(const std::string& shown_path, uint8_t shown_area, uint64_t shown_digest) const {
    return path == shown_path && area == shown_area && digest == shown_digest;
  }
};

// Only added and removed lines inside a hunk can be picked: context and the
// "\ No newline at end of file" remark are no change of their own.
bool pickable(const FileDiff& diff, size_t line);

// Starts the selection over for this diff when it belongs to another.
void adopt(LineSelection& selection, const FileDiff& diff, uint8_t area, uint64_t digest);
// A click: only this line (or nothing, when it was the only one picked).
void pick_only(LineSelection& selection, const FileDiff& diff, size_t line);
// Ctrl+click and Space: this line in or out.
void toggle(LineSelection& selection, const FileDiff& diff, size_t line);
// Shift+click and drag: the pickable lines from the anchor to `line`.
void pick_run(LineSelection& selection, const FileDiff& diff, size_t line);
// The next (step 1) or previous (-1) pickable line from the cursor, or the
// first one at all when there is no cursor; the cursor stays at the ends.
std::optional<size_t> next_pickable(const LineSelection& selection, const FileDiff& diff, int step);

// The picked lines of hunk `hunk`, as positions after its "@@" line (0 is
// the first line after it).
std::vector<size_t> positions_in_hunk(const LineSelection& selection, const FileDiff& diff, size_t hunk);

}  // namespace selvane::app
