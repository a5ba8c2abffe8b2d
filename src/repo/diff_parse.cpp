#include <algorithm>
#include <array>
#include <charconv>

#include "repo/diff_model.h"
#include "repo/text.h"

namespace selvane {
namespace {

// "old mode" / "new mode" are kept: for a chmod they are the whole change.
constexpr std::array<std::string_view, 11> kFileHeaderPrefixes = {"diff ",    "index ",       "--- ",    "+++ ",
                                                                  "new file", "deleted file", "rename ", "similarity ",
                                                                  "Binary ",  "old mode",     "new mode"};

// Decimal text up to the first "," of a range field ("8,7" gives 8); anything
// that is not a 32-bit number gives 0.
uint32_t range_start(std::string_view field) {
  const auto comma = field.find(',');
  if (comma != std::string_view::npos) field = field.substr(0, comma);
  uint32_t value = 0;
  const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || ptr != field.data() + field.size()) return 0;
  return value;
}

void read_range_starts(std::string_view line, uint32_t& old_start, uint32_t& new_start) {
  old_start = 1;
  new_start = 1;
  if (!line.starts_with("@@ ")) return;
  old_start = 0;
  new_start = 0;
  std::string_view rest = line.substr(2);
  constexpr std::string_view ws = " \t\r\n\v\f";
  while (true) {
    const auto begin = rest.find_first_not_of(ws);
    if (begin == std::string_view::npos) break;
    rest = rest.substr(begin);
    const auto end = std::min(rest.find_first_of(ws), rest.size());
    const std::string_view field = rest.substr(0, end);
    rest = rest.substr(end);
    // Only the fields before the closing "@@" are ranges; words of the heading
    // after it ("-> Result") must not move the starts.
    if (field == "@@") break;
    if (field.starts_with('-'))
      old_start = range_start(field.substr(1));
    else if (field.starts_with('+'))
      new_start = range_start(field.substr(1));
  }
  if (old_start == 0) old_start = 1;
  if (new_start == 0) new_start = 1;
}

std::string hunk_heading(std::string_view line) {
  const auto first = line.find("@@");
  const auto second = line.find("@@", first + 2);
  if (second == std::string_view::npos) return {};
  return std::string(trim(line.substr(second + 2)));
}

std::string_view file_header_prefix(std::string_view line) {
  for (auto prefix : kFileHeaderPrefixes)
    if (line.starts_with(prefix)) return prefix;
  return {};
}

}  // namespace

FileDiff parse_unified_diff(std::string path, std::string syntax_token, std::string_view text) {
  FileDiff diff;
  diff.path = std::move(path);
  diff.syntax_token = std::move(syntax_token);

  uint32_t old_counter = 0;
  uint32_t new_counter = 0;
  bool in_hunk = false;
  size_t hunk = 0;

  // One slot per line up front: large patches have hundreds of thousands.
  diff.lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  size_t pos = 0;
  while (pos < text.size()) {
    const auto lf = text.find('\n', pos);
    std::string_view line;
    if (lf == std::string_view::npos) {
      line = text.substr(pos);  // a last line without line feed keeps a lone CR
      pos = text.size();
    } else {
      line = text.substr(pos, lf - pos);
      if (line.ends_with('\r')) line.remove_suffix(1);
      pos = lf + 1;
    }

    if (line.starts_with("@@")) {
      if (in_hunk) diff.hunks.back().end_line = diff.lines.size();
      DiffHunk h;
      read_range_starts(line, h.old_start, h.new_start);
      h.heading = hunk_heading(line);
      h.first_line = h.end_line = diff.lines.size();
      diff.hunks.push_back(std::move(h));
      hunk = diff.hunks.size() - 1;
      diff.lines.push_back({std::string(line), DiffLineKind::HunkHeader, std::nullopt, std::nullopt, hunk});
      old_counter = diff.hunks.back().old_start;
      new_counter = diff.hunks.back().new_start;
      in_hunk = true;
      continue;
    }

    const std::string_view header = file_header_prefix(line);
    // Inside a hunk a removed "-- x" or an added "++ x" reads like a "--- " or
    // "+++ " header. Those are headers only within a header block, that is
    // right after another header line; otherwise they are body lines.
    const bool ambiguous = header == "--- " || header == "+++ ";
    const bool follows_header = !diff.lines.empty() && diff.lines.back().kind == DiffLineKind::FileHeader;
    if (!header.empty() && !(in_hunk && ambiguous && !follows_header)) {
      if (header == "new file") diff.is_new = true;
      if (header == "deleted file") diff.is_deleted = true;
      if (header == "Binary ") diff.is_binary = true;
      diff.lines.push_back({std::string(line), DiffLineKind::FileHeader, std::nullopt, std::nullopt, hunk});
      continue;
    }

    if (!in_hunk) continue;  // "old mode", "new mode" and the like before any hunk

    DiffLine body;
    body.hunk = hunk;
    const char first = line.empty() ? '\0' : line.front();
    if (first == '-') {
      body.kind = DiffLineKind::Removed;
      body.text = std::string(line.substr(1));
      body.old_line = old_counter++;
    } else if (first == '+') {
      body.kind = DiffLineKind::Added;
      body.text = std::string(line.substr(1));
      body.new_line = new_counter++;
    } else if (first == '\\') {
      // "\ No newline at end of file" remarks on the line before it; it is no
      // line of either file, so it takes no number and moves no counter.
      body.kind = DiffLineKind::Context;
      body.text = std::string(line);
    } else {
      body.kind = DiffLineKind::Context;
      body.text = std::string(first == ' ' ? line.substr(1) : line);
      body.old_line = old_counter++;
      body.new_line = new_counter++;
    }
    diff.lines.push_back(std::move(body));
  }
  if (in_hunk) diff.hunks.back().end_line = diff.lines.size();
  return diff;
}

std::string syntax_token_for(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  std::string token(name.substr(dot + 1));
  for (char& c : token)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return token;
}

FileDiff parse_file_diff(std::string path, std::string_view text) {
  std::string token = syntax_token_for(path);
  return parse_unified_diff(std::move(path), std::move(token), text);
}

}  // namespace selvane
