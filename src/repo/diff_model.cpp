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

// The next line of `text` from `pos`, without its line feed (and a CR before
// it); `pos` moves past it.
std::string_view next_line(std::string_view text, size_t& pos) {
  const auto lf = text.find('\n', pos);
  if (lf == std::string_view::npos) {
    const std::string_view line = text.substr(pos);  // a last line without line feed keeps a lone CR
    pos = text.size();
    return line;
  }
  std::string_view line = text.substr(pos, lf - pos);
  if (line.ends_with('\r')) line.remove_suffix(1);
  pos = lf + 1;
  return line;
}

// Reads a patch line by line into a FileDiff, numbering the body lines of
// each hunk from its range starts.
class UnifiedDiffReader {
 public:
  explicit UnifiedDiffReader(FileDiff& diff) : diff_(diff) {}

  void read(std::string_view line) {
    if (line.starts_with("@@")) {
      start_hunk(line);
    } else if (!read_file_header(line) && in_hunk_) {
      // Before any hunk, what is no header ("old mode", "new mode" and the like) is dropped.
      diff_.lines.push_back(body_line(line));
    }
  }

  void finish() {
    if (in_hunk_) diff_.hunks.back().end_line = diff_.lines.size();
  }

 private:
  void start_hunk(std::string_view line) {
    finish();
    DiffHunk h;
    read_range_starts(line, h.old_start, h.new_start);
    h.heading = hunk_heading(line);
    h.first_line = h.end_line = diff_.lines.size();
    old_counter_ = h.old_start;
    new_counter_ = h.new_start;
    diff_.hunks.push_back(std::move(h));
    hunk_ = diff_.hunks.size() - 1;
    diff_.lines.push_back({std::string(line), DiffLineKind::HunkHeader, std::nullopt, std::nullopt, hunk_});
    in_hunk_ = true;
  }

  // True when the line is a file header and was taken as one.
  bool read_file_header(std::string_view line) {
    const std::string_view header = file_header_prefix(line);
    if (header.empty()) return false;
    // Inside a hunk a removed "-- x" or an added "++ x" reads like a "--- " or
    // "+++ " header. Those are headers only within a header block, that is
    // right after another header line; otherwise they are body lines.
    const bool ambiguous = header == "--- " || header == "+++ ";
    const bool follows_header = !diff_.lines.empty() && diff_.lines.back().kind == DiffLineKind::FileHeader;
    if (in_hunk_ && ambiguous && !follows_header) return false;
    if (header == "new file") diff_.is_new = true;
    if (header == "deleted file") diff_.is_deleted = true;
    if (header == "Binary ") diff_.is_binary = true;
    diff_.lines.push_back({std::string(line), DiffLineKind::FileHeader, std::nullopt, std::nullopt, hunk_});
    return true;
  }

  DiffLine body_line(std::string_view line) {
    DiffLine body;
    body.hunk = hunk_;
    const char first = line.empty() ? '\0' : line.front();
    if (first == '-') {
      body.kind = DiffLineKind::Removed;
      body.text = std::string(line.substr(1));
      body.old_line = old_counter_++;
    } else if (first == '+') {
      body.kind = DiffLineKind::Added;
      body.text = std::string(line.substr(1));
      body.new_line = new_counter_++;
    } else if (first == '\\') {
      // "\ No newline at end of file" remarks on the line before it; it is no
      // line of either file, so it takes no number and moves no counter.
      body.kind = DiffLineKind::Context;
      body.text = std::string(line);
    } else {
      body.kind = DiffLineKind::Context;
      body.text = std::string(first == ' ' ? line.substr(1) : line);
      body.old_line = old_counter_++;
      body.new_line = new_counter_++;
    }
    return body;
  }

  FileDiff& diff_;
  uint32_t old_counter_ = 0;
  uint32_t new_counter_ = 0;
  bool in_hunk_ = false;
  size_t hunk_ = 0;
};

}  // namespace

FileDiff parse_unified_diff(std::string path, std::string syntax_token, std::string_view text) {
  FileDiff diff;
  diff.path = std::move(path);
  diff.syntax_token = std::move(syntax_token);
  // One slot per line up front: large patches have hundreds of thousands.
  diff.lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  UnifiedDiffReader reader(diff);
  size_t pos = 0;
  while (pos < text.size()) reader.read(next_line(text, pos));
  reader.finish();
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
