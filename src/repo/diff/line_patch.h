#pragma once
// Staging, unstaging or discarding some lines of a hunk: the partial patch
// `git add -p` builds when its hunk is edited, and applying it to content.
// Pure functions over bytes; the libgit2 side is in ops_lines.cpp.
//
// The rule git's edit mode gives: for a patch applied forward (staging),
// an added line that is not chosen is dropped and a removed line that is not
// chosen becomes context. A patch applied in reverse (unstaging from the
// index, discarding from the working tree) starts from the other side, so
// there the rule is the mirror: an added line not chosen becomes context and
// a removed one is dropped. Both are done here by reversing the hunk first
// and then applying the forward rule, so the result always applies forward to
// the content it is meant for.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "repo/diff_model.h"
#include "repo/op_error.h"

namespace selvane {

// One line of a hunk as git printed it: ' ', '+' or '-' with the line's bytes,
// its line ending included (a last line without one has none, CRLF keeps its
// CR); '\\' for the "\ No newline at end of file" remark, which is kept only so
// that positions match the lines shown.
struct PatchLine {
  char origin = ' ';
  std::string bytes;
  bool operator==(const PatchLine&) const = default;
};

struct PatchHunk {
  uint32_t old_start = 0, old_lines = 0, new_start = 0, new_lines = 0;
  std::vector<PatchLine> lines;
  bool operator==(const PatchHunk&) const = default;
};

// Which way the partial patch goes onto its target: Forward onto the hunk's
// old side (staging into the index), Reverse onto its new side (unstaging
// from the index, discarding from the working tree).
enum class PatchDirection : uint8_t { Forward, Reverse };

// The hunk with only the `chosen` lines (positions in hunk.lines, 0-based)
// changing, ready to apply forward to the target; counts recomputed. Fails
// when nothing is chosen, or a position is past the hunk or names a line that
// is not a change.
Result<PatchHunk> partial_hunk(const PatchHunk& hunk, const std::vector<size_t>& chosen, PatchDirection direction);

// Whether `chosen` names only added and removed lines of hunk `hunk` of a
// diff as shown, with partial_hunk's messages; "hunk N not found for path"
// when there is no such hunk.
Status check_chosen_lines(const FileDiff& shown, size_t hunk, const std::vector<size_t>& chosen);

// The hunk as patch text, "@@ -a,b +c,d @@" and its lines, with the "\ No
// newline at end of file" remark after a line that has no line ending.
std::string hunk_text(const PatchHunk& hunk);

// `content` with `hunk` applied forward at the place its header names. Fails
// when the lines it keeps or removes are not there byte for byte.
Result<std::string> apply_hunk_to(std::string_view content, const PatchHunk& hunk);

// "2,3,5-7": positions counted from 1, ascending ranges; returned sorted,
// without repeats, counted from 0. Fails on anything else ("0", "5-", "3-2",
// an empty list).
Result<std::vector<size_t>> parse_line_list(std::string_view text);
// The positions (counted from 0) written as parse_line_list reads them.
std::string line_list_text(const std::vector<size_t>& positions);

}  // namespace selvane
