#pragma once
// Where the changes selection goes when the lists change under it: after a
// stage, an unstage, a discard, a commit, a re-read. The user chose a file,
// and the next press is aimed at what they see, so the selection never jumps
// to the top of the lists:
// - the same path in the same list stays selected (a file staged in part is
//   still in its unstaged list), and so does the hunk the diff was at when
//   that hunk is still there, found again by its lines (its numbers move when
//   a hunk above it goes); a hunk that went leaves the one after it in place;
// - a file that left its list gives the selection to its neighbour there,
//   the row after it (the one before when it was the last), so that staging
//   file after file walks down the list as Space does in a terminal tool;
// - only when that list is empty does the selection follow the file into the
//   list it went to (stage all, the last unstaged file staged), and when the
//   file is in no list any more, the first row of the first list.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "repo/snapshot.h"

namespace selvane::app {

inline constexpr uint8_t kNoSelection = 255;

// A selection in terms that survive the lists being read again.
struct SelectionMark {
  uint8_t area = kNoSelection;
  size_t index = 0;
  std::vector<std::string> rows;  // the paths of the selected row's list as shown
  std::optional<size_t> hunk;
  std::vector<std::pair<DiffLineKind, std::string>> hunk_lines;  // after its "@@" line
};

struct KeptSelection {
  uint8_t area = kNoSelection;
  size_t index = 0;
  bool same_file = false;  // the same path in the same list: the diff may keep its place
  std::optional<size_t> hunk;
  bool same_hunk = false;
  bool operator==(const KeptSelection&) const = default;
};

// `hunk`: the hunk of the selected file's diff the view is at, if any.
SelectionMark mark_selection(const RepoSnapshot& shown, uint8_t area, size_t index, std::optional<size_t> hunk);
KeptSelection keep_selection(const SelectionMark& mark, const RepoSnapshot& fresh);
// The first non-empty list (staged, unstaged, untracked), or none: where a
// selection starts on a repository just opened.
uint8_t first_nonempty_area(const RepoSnapshot& snapshot);

}  // namespace selvane::app
