#pragma once
// What the index file on disk says about its own format: the version in its
// header and the extensions after its entries. libgit2 refuses a whole index
// over one mandatory extension it does not know, and says no more than that.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvane {

// The version in the header of the index at `path` (2, 3 or 4); nothing
// when there is no index there or its header is not one.
std::optional<uint32_t> index_file_version(const std::string& path);

// The four-byte signatures of the index's extensions, in file order (a
// lower-case first letter marks one a reader must understand); nothing when
// the file cannot be read or its entries do not parse.
std::optional<std::vector<std::string>> index_file_extensions(const std::string& path);

// The same from the file's bytes.
std::optional<std::vector<std::string>> index_extensions_of(const std::string& bytes);

}  // namespace selvane
