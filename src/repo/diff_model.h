#pragma once
// The parsed diff of one file on one side (staged or unstaged), and the parser
// that turns unified-diff text into it. No libgit2 here: the sample repository
// feeds the same parser with fixed texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvane {

enum class DiffLineKind : uint8_t { Context = 0, Added = 1, Removed = 2, HunkHeader = 3, FileHeader = 4 };

struct DiffLine {
  std::string text;
  DiffLineKind kind = DiffLineKind::Context;
  std::optional<uint32_t> old_line;
  std::optional<uint32_t> new_line;
  size_t hunk = 0;
  bool operator==(const DiffLine&) const = default;
};

struct DiffHunk {
  std::string heading;
  size_t first_line = 0;  // index of the hunk's own header line
  size_t end_line = 0;    // one past its last line
  uint32_t old_start = 1;
  uint32_t new_start = 1;
  bool operator==(const DiffHunk&) const = default;
};

struct FileDiff {
  std::string path;
  std::string syntax_token;
  std::vector<DiffLine> lines;
  std::vector<DiffHunk> hunks;  // a hunk operation names hunk i by its index here
  std::optional<std::string> old_path;
  bool is_new = false;
  bool is_deleted = false;
  bool is_binary = false;
  // Not 0: the content was not read for its size (the larger side's bytes),
  // and is_binary is set; the diff can be read on request up to
  // kLargestShownOnRequest.
  uint64_t unshown_size = 0;
  bool operator==(const FileDiff&) const = default;
};

FileDiff parse_unified_diff(std::string path, std::string syntax_token, std::string_view text);
// The token that picks a highlighter: "rs" for "src/main.rs", "tar.gz" for
// "A.TAR.GZ", the bare name for "Makefile" or ".gitignore".
std::string syntax_token_for(std::string_view path);
FileDiff parse_file_diff(std::string path, std::string_view text);

}  // namespace selvane
