#pragma once
// Internal to repo/history: code outside it uses history_walk.h and history_layout.h.
// The two things a history walk needs from a raw commit object, read the way
// git reads them when it orders commits: the parent ids (the "parent" lines
// right after "tree") and the committer time (the number after the first ">"
// following the committer line's start, 0 when there is none). The bytes come
// from the object database and are not trusted; a commit without a
// well-formed tree line is refused.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace selvane {

struct CommitHeader {
  std::vector<std::array<uint8_t, 20>> parents;
  uint64_t time = 0;
};

std::optional<CommitHeader> parse_commit_header(std::string_view raw);

}  // namespace selvane
