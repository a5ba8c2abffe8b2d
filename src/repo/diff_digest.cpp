/*
 * Computes 64-bit FNV-1a digests of a parsed file diff, of one hunk's lines or of the whole file,
 * so equal content gives equal numbers. Each line feeds its kind byte and length-prefixed text
 * after the length-prefixed path, and a real digest is never 0.
 */
#include "repo/diff_digest.h"

#include <string_view>

namespace selvane {
namespace {

// FNV-1a: stable across runs and builds, which std::hash is not required to be.
struct Fnv {
  uint64_t h = 0xcbf29ce484222325ULL;
  void add(std::string_view bytes) {
    for (unsigned char c : bytes) {
      h ^= c;
      h *= 0x100000001b3ULL;
    }
  }
  void add_byte(uint8_t b) { add(std::string_view(reinterpret_cast<const char*>(&b), 1)); }
  // Length first, so that ("ab", "c") and ("a", "bc") differ.
  void add_field(std::string_view text) {
    const uint64_t n = text.size();
    add(std::string_view(reinterpret_cast<const char*>(&n), sizeof n));
    add(text);
  }
};

void add_line(Fnv& fnv, const DiffLine& line) {
  fnv.add_byte(static_cast<uint8_t>(line.kind));
  fnv.add_field(line.text);
}

}  // namespace

uint64_t hunk_digest(const FileDiff& diff, size_t hunk) {
  if (hunk >= diff.hunks.size()) return 0;
  const DiffHunk& h = diff.hunks[hunk];
  Fnv fnv;
  fnv.add_field(diff.path);
  // Starts after the hunk's own "@@" line, so its ranges do not count, and stops at the hunk's end
  // or the end of the lines, whichever is first.
  for (size_t i = h.first_line + 1; i < h.end_line && i < diff.lines.size(); ++i) add_line(fnv, diff.lines[i]);
  // 0 is left for an out-of-range hunk.
  return fnv.h == 0 ? 1 : fnv.h;
}

uint64_t diff_digest(const FileDiff& diff) {
  Fnv fnv;
  fnv.add_field(diff.path);
  fnv.add_field(diff.old_path.value_or(""));
  // Bit 0 is new, bit 1 deleted, bit 2 binary: a new binary file adds 5.
  fnv.add_byte(static_cast<uint8_t>(diff.is_new | diff.is_deleted << 1 | diff.is_binary << 2));
  for (const DiffLine& line : diff.lines) add_line(fnv, line);
  return fnv.h == 0 ? 1 : fnv.h;
}

}  // namespace selvane
