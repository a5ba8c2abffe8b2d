/*
 * Digests a FileDiff with Fnv so that a later read can be compared with what was shown; each line
 * adds its kind byte before its text, so an added and a removed line with the same text digest
 * differently.
 */
#include "repo/diff/diff_digest.h"

#include "repo/fnv.h"

namespace selvane {
namespace {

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
  for (size_t i = h.first_line + 1; i < h.end_line && i < diff.lines.size(); ++i) add_line(fnv, diff.lines[i]);
  return fnv.digest();
}

uint64_t diff_digest(const FileDiff& diff) {
  Fnv fnv;
  fnv.add_field(diff.path);
  fnv.add_field(diff.old_path.value_or(""));
  // is_new, is_deleted and is_binary packed as bits 0, 1 and 2 of one byte.
  fnv.add_byte(static_cast<uint8_t>(diff.is_new | diff.is_deleted << 1 | diff.is_binary << 2));
  for (const DiffLine& line : diff.lines) add_line(fnv, line);
  return fnv.digest();
}

}  // namespace selvane
