/*
 * Builds the partial hunk for a chosen set of lines, turns it back into patch text and applies it
 * to content held in memory, and converts the line lists the user types. partial_hunk reverses a
 * hunk for Reverse and then always applies the forward rule, so its result goes through
 * apply_hunk_to against the target's current bytes. check_chosen_lines runs the same selection
 * over a shown FileDiff to check positions without any bytes.
 */
#include "repo/diff/line_patch.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace selvane {
namespace {

PatchHunk reversed(const PatchHunk& hunk) {
  // Sides and origins swap; context and '\\' lines stay in place, so a hunk -10,2 +10,3 becomes
  // -10,3 +10,2 with the same line order.
  PatchHunk r{hunk.new_start, hunk.new_lines, hunk.old_start, hunk.old_lines, hunk.lines};
  for (PatchLine& line : r.lines) {
    if (line.origin == '+')
      line.origin = '-';
    else if (line.origin == '-')
      line.origin = '+';
  }
  return r;
}

// The start of the new side, by the convention of git's headers: a side
// with no lines names the line before the place, not the place.
uint32_t new_start_for(uint32_t old_start, uint32_t old_lines, uint32_t new_lines) {
  if (old_lines == 0 && new_lines > 0) return old_start + 1;
  if (new_lines == 0 && old_lines > 0) return old_start - 1;
  return old_start;
}

// The content split into lines, each with its line ending.
std::vector<std::string_view> lines_of(std::string_view content) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < content.size()) {
    const size_t lf = content.find('\n', pos);
    // A last line without '\n' still becomes its own element; empty content gives no lines.
    const size_t end = lf == std::string_view::npos ? content.size() : lf + 1;
    out.push_back(content.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

std::optional<size_t> number(std::string_view text) {
  size_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only a whole run of digits passes: empty text, a sign, spaces, trailing characters or a value
  // too large for size_t give nothing.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Result<PatchHunk> partial_hunk(const PatchHunk& hunk, const std::vector<size_t>& chosen, PatchDirection direction) {
  if (chosen.empty()) return fail("no lines chosen");
  std::vector<bool> picked(hunk.lines.size(), false);
  for (size_t at : chosen) {
    if (at >= hunk.lines.size())
      return fail("line " + std::to_string(at + 1) + " is past the end of the hunk (" +
                  std::to_string(hunk.lines.size()) + " lines)");
    const char origin = hunk.lines[at].origin;
    if (origin != '+' && origin != '-')
      return fail("line " + std::to_string(at + 1) + " of the hunk is not an added or removed line");
    picked[at] = true;
  }
  // Reversing keeps the line order, so the positions marked in `picked` still name the same lines
  // in `from`.
  const PatchHunk from = direction == PatchDirection::Reverse ? reversed(hunk) : hunk;
  PatchHunk out;
  // Lines are only filtered, so the old side starts where it did; the counts and new_start are
  // worked out below.
  out.old_start = from.old_start;
  // A removed line kept as context stays where it was, as in git's edit
  // mode; except the file's last line when it has no line ending, which must
  // stay last: it moves past the additions of its run of changes.
  std::optional<PatchLine> last_kept;
  for (size_t i = 0; i < from.lines.size(); ++i) {
    const PatchLine& line = from.lines[i];
    // A held last line is written out before any later context line.
    if (line.origin == ' ' && last_kept) out.lines.push_back(*std::exchange(last_kept, std::nullopt));
    if (line.origin == '\\') continue;  // said again by hunk_text where a line has no line ending
    // An unchosen addition is on neither side, so it is dropped.
    if (line.origin == '+' && !picked[i]) continue;
    if (line.origin == '-' && !picked[i]) {
      PatchLine kept{' ', line.bytes};
      if (line.bytes.ends_with('\n'))
        out.lines.push_back(std::move(kept));
      else
        last_kept = std::move(kept);
      continue;
    }
    out.lines.push_back(line);
  }
  if (last_kept) out.lines.push_back(std::move(*last_kept));
  // Each line that is not an addition is on the old side and each that is not a removal is on the
  // new side: ' ', '-', '+' give 2 and 2.
  for (const PatchLine& line : out.lines) {
    out.old_lines += line.origin != '+';
    out.new_lines += line.origin != '-';
  }
  out.new_start = new_start_for(out.old_start, out.old_lines, out.new_lines);
  return out;
}

Status check_chosen_lines(const FileDiff& shown, size_t hunk, const std::vector<size_t>& chosen) {
  if (hunk >= shown.hunks.size()) return fail("hunk " + std::to_string(hunk) + " not found for " + shown.path);
  // Only the kinds matter to the check; the bytes are not at hand here.
  const DiffHunk& h = shown.hunks[hunk];
  PatchHunk kinds;
  for (size_t i = h.first_line + 1; i < h.end_line && i < shown.lines.size(); ++i) {
    const DiffLineKind kind = shown.lines[i].kind;
    // Every line gets "\n" so that none is taken for a last line without a line ending; only the
    // origins are looked at.
    kinds.lines.push_back({kind == DiffLineKind::Added ? '+' : kind == DiffLineKind::Removed ? '-' : ' ', "\n"});
  }
  // Forward is enough: reversing would only swap '+' and '-', and partial_hunk accepts both.
  auto partial = partial_hunk(kinds, chosen, PatchDirection::Forward);
  if (!partial) return std::unexpected(partial.error());
  return {};
}

std::string hunk_text(const PatchHunk& hunk) {
  // E.g. -3,2 +3,1 gives "@@ -3,2 +3,1 @@\n".
  std::string text = "@@ -" + std::to_string(hunk.old_start) + "," + std::to_string(hunk.old_lines) + " +" +
                     std::to_string(hunk.new_start) + "," + std::to_string(hunk.new_lines) + " @@\n";
  for (const PatchLine& line : hunk.lines) {
    // The remark is written again below after each line without a line ending, so it also follows
    // a removed line that partial_hunk moved last.
    if (line.origin == '\\') continue;
    text += line.origin;
    text += line.bytes;
    if (!line.bytes.ends_with('\n')) text += "\n\\ No newline at end of file\n";
  }
  return text;
}

Result<std::string> apply_hunk_to(std::string_view content, const PatchHunk& hunk) {
  const auto lines = lines_of(content);
  if (hunk.old_lines > 0 && hunk.old_start == 0) return fail("the hunk names line 0");
  // A zero-line old side names the line the insertion follows (0 inserts at the top); otherwise
  // the 1-based start becomes an index: "-5,0" inserts at index 5, "-5,2" replaces indices 4 and
  // 5.
  const size_t at = hunk.old_lines == 0 ? hunk.old_start : hunk.old_start - 1;
  if (at + hunk.old_lines > lines.size()) return fail("the hunk reaches past the end of the file");
  std::string out;
  out.reserve(content.size());
  for (size_t i = 0; i < at; ++i) out += lines[i];
  size_t old_at = at;
  for (const PatchLine& line : hunk.lines) {
    if (line.origin == '\\') continue;
    if (line.origin != '+') {
      // Context and removed lines must match the content byte for byte, line ending included;
      // removed lines are only consumed, never written.
      if (old_at >= lines.size() || lines[old_at] != line.bytes)
        return fail("line " + std::to_string(old_at + 1) + " is not what the hunk expects there");
      ++old_at;
    }
    if (line.origin != '-') out += line.bytes;
  }
  // The rest of the file follows from the first line the hunk did not consume.
  for (size_t i = old_at; i < lines.size(); ++i) out += lines[i];
  return out;
}

Result<std::vector<size_t>> parse_line_list(std::string_view text) {
  const std::string bad = "bad line list '" + std::string(text) + "': ";
  std::vector<size_t> out;
  size_t pos = 0;
  while (true) {
    // When there is no comma, find gives npos and the clamp makes the last item run to the end of
    // the text.
    const size_t comma = std::min(text.find(',', pos), text.size());
    std::string_view item = text.substr(pos, comma - pos);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    const size_t dash = item.find('-');
    const auto first = number(item.substr(0, dash));
    // Without a dash the item is a single line; "5-" fails because the text after the dash is
    // empty.
    const auto last = dash == std::string_view::npos ? first : number(item.substr(dash + 1));
    if (!first || !last)
      return fail(bad + "expected a line number or a range such as 5-7, not '" + std::string(item) + "'");
    if (*first == 0) return fail(bad + "lines are counted from 1");
    if (*last < *first) return fail(bad + "the range " + std::string(item) + " runs backwards");
    // The length is capped so that one typed range cannot build a list of billions of positions.
    if (*last - *first > 1'000'000) return fail(bad + "the range " + std::string(item) + " is too long");
    for (size_t n = *first; n <= *last; ++n) out.push_back(n - 1);
    if (comma == text.size()) break;
    pos = comma + 1;
  }
  // Overlapping items collapse: "3,2-4" gives 1, 2, 3.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string line_list_text(const std::vector<size_t>& positions) {
  std::string text;
  for (size_t i = 0; i < positions.size();) {
    size_t j = i;
    while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1) ++j;
    if (!text.empty()) text += ',';
    text += std::to_string(positions[i] + 1);
    if (j > i) text += "-" + std::to_string(positions[j] + 1);
    i = j + 1;
  }
  return text;
}

}  // namespace selvane
