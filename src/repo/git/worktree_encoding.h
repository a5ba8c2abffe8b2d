#pragma once
// git's conversion for the `working-tree-encoding` attribute (gitattributes(5)):
// the index and commits hold UTF-8, the working file the declared encoding.
// These are git's own steps over bytes (convert.c: encode_to_git(),
// encode_to_worktree(), validate_encoding(), check_roundtrip(); utf8.c:
// reencode_string_len() and its BOM rules), done with the C library's iconv
// as git does on Linux, so that every byte, BOM and refusal is git's.
// Nothing here knows libgit2: the filter that applies it is encoding_filter.h.

#include <optional>
#include <string>
#include <string_view>

namespace selvane::encoding {

// Whether `name` is a spelling of UTF-8 ("UTF-8", "utf8", ...): git converts
// nothing for those.
bool names_utf8(std::string_view name);

// Whether git checks that `encoding` converts back to the same bytes before it
// stores a file: `list` is core.checkRoundtripEncoding (git's default when
// unset: kDefaultRoundtripList). git finds only the first mention of the name
// in the list, so "SHIFT-JIS-2004,SHIFT-JIS" does not check SHIFT-JIS.
inline constexpr const char* kDefaultRoundtripList = "SHIFT-JIS";
bool checks_roundtrip(std::string_view list, std::string_view encoding);

// Whether a refusal ends the command (a write: git dies) or is reported while
// the content goes on as it is (a read: status and diff compare the raw file).
enum class Use { Read, Write };

struct Outcome {
  std::string bytes;                   // converted, or the input as it came
  std::string told;                    // git's "hint:"/"error:" lines, for standard error
  std::optional<std::string> refused;  // a write git refuses: its fatal words
};

// Working file -> index. `roundtrip_list` is core.checkRoundtripEncoding.
Outcome to_git(std::string_view path, const std::string& encoding, std::string input, Use use,
               std::string_view roundtrip_list);

// Index -> working file. git never refuses this way: an unconvertible blob is
// written as it is, with an error.
Outcome to_worktree(std::string_view path, const std::string& encoding, std::string input);

// git's reencode_string_len(): `input` from one encoding to another with the
// BOMs git adds itself (UTF-16LE-BOM, UTF-16BE-BOM); nothing when iconv does
// not know one of the names or the input does not convert.
std::optional<std::string> reencode(std::string_view input, const std::string& to, const std::string& from);

}  // namespace selvane::encoding
