#include "repo/history/commit_header.h"

#include <cstring>
#include <limits>

namespace selvane {
namespace {

constexpr size_t kHexLen = 40;

// A table instead of comparisons: parsing the parent ids is the hot loop of
// a walk over a whole history without a commit-graph.
constexpr std::array<int8_t, 256> kHexValue = [] {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (int c = '0'; c <= '9'; ++c) table[c] = int8_t(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[c] = int8_t(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[c] = int8_t(c - 'A' + 10);
  return table;
}();

int hex_value(char c) { return kHexValue[static_cast<unsigned char>(c)]; }

bool parse_hex(std::string_view hex, std::array<uint8_t, 20>& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = uint8_t(hi << 4 | lo);
  }
  return true;
}

// Reads "<keyword> <40 hex>\n" at the start of `rest` and moves past it.
bool take_id_line(std::string_view& rest, std::string_view keyword, std::array<uint8_t, 20>& out) {
  const size_t len = keyword.size() + 1 + kHexLen;
  if (rest.size() <= len || !rest.starts_with(keyword) || rest[keyword.size()] != ' ' || rest[len] != '\n')
    return false;
  if (!parse_hex(rest.substr(keyword.size() + 1, kHexLen), out)) return false;
  rest.remove_prefix(len + 1);
  return true;
}

// strtoumax's reading: leading white space (line feeds too), a sign, digits;
// saturated on overflow, a minus sign negating in unsigned arithmetic, 0
// without digits.
uint64_t read_unsigned(std::string_view s) {
  size_t at = 0;
  while (at < s.size() && (s[at] == ' ' || (s[at] >= '\t' && s[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
  uint64_t value = 0;
  for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at)
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, uint64_t(s[at] - '0'), &value))
      return std::numeric_limits<uint64_t>::max();
  return negative ? uint64_t(0) - value : value;
}

// Exactly git's reading for ordering (git 2.39, parse_commit_date): the
// committer line must follow the author line, and the time is read after the
// first ">" from there on, even when that ">" sits inside the address.
uint64_t committer_time(std::string_view rest) {
  if (rest.size() <= 6 || !rest.starts_with("author")) return 0;
  const size_t author_end = rest.find('\n');
  if (author_end == std::string_view::npos) return 0;
  rest.remove_prefix(author_end + 1);
  if (rest.size() <= 9 || !rest.starts_with("committer")) return 0;
  const size_t gt = rest.find('>');
  if (gt == std::string_view::npos) return 0;
  return read_unsigned(rest.substr(gt + 1));
}

}  // namespace

std::optional<CommitHeader> parse_commit_header(std::string_view raw) {
  CommitHeader header;
  std::array<uint8_t, 20> id{};
  if (!take_id_line(raw, "tree", id)) return std::nullopt;
  while (raw.starts_with("parent ")) {
    if (!take_id_line(raw, "parent", id)) return std::nullopt;
    header.parents.push_back(id);
  }
  header.time = committer_time(raw);
  return header;
}

}  // namespace selvane
