#include "repo/git/path_check.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace selvane {
namespace {

constexpr uint32_t kBlob = 0100644, kExecutable = 0100755, kLink = 0120000;

bool equals_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool only_dots_and_spaces(std::string_view rest) {
  return std::all_of(rest.begin(), rest.end(), [](char c) { return c == '.' || c == ' '; });
}

// NTFS drops trailing dots and spaces, and answers to a folder's 8.3 short
// name: ".git . ." and "GIT~1" both open ".git" there. `long_name` is the
// name without its dot (as in "git", "gitmodules"), `short_name` its short
// form ("git~1", "gitmod~1").
bool ntfs_alias(std::string_view part, std::string_view long_name, std::string_view short_name) {
  const auto starts = [&](std::string_view prefix) {
    return part.size() >= prefix.size() && equals_nocase(part.substr(0, prefix.size()), prefix) &&
           only_dots_and_spaces(part.substr(prefix.size()));
  };
  std::string dotted = ".";
  dotted += long_name;
  return starts(dotted) || starts(short_name);
}

// HFS+ ignores these code points when it compares names, so ".g\u200cit"
// opens ".git" there.
bool hfs_ignored(char32_t c) {
  return (c >= 0x200c && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x206a && c <= 0x206f) || c == 0xfeff;
}

// The component with HFS+'s ignored code points dropped; bytes that are not
// UTF-8 are kept as they are (HFS+ would not have taken the name at all).
std::string hfs_folded(std::string_view part) {
  std::string out;
  for (size_t i = 0; i < part.size();) {
    const auto b = static_cast<unsigned char>(part[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 1;
    if (i + len > part.size()) len = 1;
    char32_t c = len == 1 ? b : (len == 2 ? b & 0x1f : len == 3 ? b & 0x0f : b & 0x07);
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(part[i + k]) & 0x3f);
    if (len == 1 || !hfs_ignored(c)) out.append(part.substr(i, len));
    i += len;
  }
  return out;
}

// Whether one component opens `.<long_name>` on any file system git guards.
bool names_dotfile(std::string_view part, std::string_view long_name, std::string_view short_name) {
  std::string dotted = ".";
  dotted += long_name;
  if (equals_nocase(part, dotted) || equals_nocase(hfs_folded(part), dotted)) return true;
  // NTFS also splits names at backslashes.
  size_t start = 0;
  for (;;) {
    const size_t end = part.find('\\', start);
    if (ntfs_alias(part.substr(start, end - start), long_name, short_name)) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

}  // namespace

bool is_plain_entry_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::string> unsafe_path_reason(std::string_view path, uint32_t mode) {
  if (mode != kBlob && mode != kExecutable && mode != kLink) return "a mode no working-tree file has";
  if (path.empty()) return "an empty path";
  if (path.front() == '/') return "an absolute path";
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('/', start);
    const std::string_view part = path.substr(start, end - start);
    if (!is_plain_entry_name(part)) return "a path with an empty, \".\" or \"..\" part";
    if (names_dotfile(part, "git", "git~1")) return "a path inside a .git folder";
    const bool last = end == std::string_view::npos;
    if (last && mode == kLink && names_dotfile(part, "gitmodules", "gitmod~1")) return "a link named .gitmodules";
    if (last) return std::nullopt;
    start = end + 1;
  }
}

}  // namespace selvane
