/*
 * Turns ignore-file text into patterns kept in file order. verdict scans them from the last one,
 * so the last matching line decides, and it gives no value when no pattern applies. Patterns
 * without a slash match a bare name at any depth. The others match, path-wise, the path below
 * `folder_`.
 */
#include "repo/load/ignore_rules.h"

#include "repo/load/glob_match.h"

namespace selvane {
namespace {

// Trailing blanks go, except one quoted by a backslash.
std::string_view without_trailing_blanks(std::string_view line) {
  size_t keep = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      keep = ++i + 1;
    } else if (line[i] != ' ') {
      keep = i + 1;
    }
  }
  return line.substr(0, keep);
}

}  // namespace

IgnoreList::IgnoreList(std::string_view text, std::string folder) : folder_(std::move(folder)) {
  // An editor's byte-order mark is not part of the first pattern.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    add_line(line);
  }
}

void IgnoreList::add_line(std::string_view line) {
  if (line.empty() || line.front() == '#') return;
  line = without_trailing_blanks(line);
  Pattern p;
  if (line.starts_with('!')) {
    p.negated = true;
    line.remove_prefix(1);
  }
  if (line.ends_with('/')) {
    p.folders_only = true;
    line.remove_suffix(1);
  }
  if (line.empty()) return;
  // This is decided before the leading slash is removed, so `/build` matches only below this
  // folder. The trailing slash was removed first, so `build/` still matches by name at any depth.
  p.name_only = line.find('/') == std::string_view::npos;
  if (line.starts_with('/')) line.remove_prefix(1);
  p.glob = line;
  patterns_.push_back(std::move(p));
}

std::optional<bool> IgnoreList::verdict(std::string_view path, std::string_view name, bool is_folder) const {
  for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
    if (it->folders_only && !is_folder) continue;
    bool hit;
    if (it->name_only) {
      hit = glob_match(it->glob, name, false);
    } else {
      if (!path.starts_with(folder_)) continue;
      hit = glob_match(it->glob, path.substr(folder_.size()), true);
    }
    if (hit) return !it->negated;
  }
  return std::nullopt;
}

}  // namespace selvane
