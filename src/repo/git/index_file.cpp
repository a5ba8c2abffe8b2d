#include "repo/git/index_file.h"

#include <unistd.h>

#include <cstring>

#include "repo/git/small_file.h"

namespace selvane {
namespace {

// An index larger than this is not read to find its extensions: libgit2
// maps it whole anyway, but a load should not hold a second copy of it.
constexpr size_t kLargestIndexRead = size_t(512) << 20;

constexpr size_t kHeaderBytes = 12;
constexpr size_t kHashBytes = 20;  // SHA-1: libgit2 1.5 opens no other kind of repository
// ctime, mtime (8 each), dev, ino, mode, uid, gid, size (4 each), the object id, flags.
constexpr size_t kEntryFixedBytes = 40 + kHashBytes + 2;
constexpr uint16_t kExtendedFlag = 0x4000;
constexpr uint16_t kNameMask = 0x0fff;

uint32_t be32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint32_t(uint8_t(b[at + 3]));
}
uint16_t be16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1])); }

// Where the entry at `at` ends, or nothing when it runs past `end`. Versions
// 2 and 3 pad each entry with 1 to 8 NULs to a multiple of 8 bytes; version 4
// keeps a prefix-compressed name (a varint, then the rest of the name and
// one NUL) and no padding.
std::optional<size_t> entry_end(const std::string& b, size_t at, size_t end, uint32_t version) {
  if (at + kEntryFixedBytes > end) return std::nullopt;
  const uint16_t flags = be16(b, at + kEntryFixedBytes - 2);
  size_t name = at + kEntryFixedBytes;
  if (flags & kExtendedFlag) {
    if (version < 3) return std::nullopt;
    name += 2;
  }
  if (version >= 4) {
    for (;;) {
      if (name >= end) return std::nullopt;
      if (!(uint8_t(b[name++]) & 0x80)) break;
    }
    const void* nul = std::memchr(b.data() + name, 0, end - name);
    if (nul == nullptr) return std::nullopt;
    return size_t(static_cast<const char*>(nul) - b.data()) + 1;
  }
  size_t length = flags & kNameMask;
  if (length == kNameMask) {
    const void* nul = std::memchr(b.data() + name, 0, end - name);
    if (nul == nullptr) return std::nullopt;
    length = size_t(static_cast<const char*>(nul) - (b.data() + name));
  }
  const size_t next = at + ((name - at + length + 8) & ~size_t(7));
  if (next > end) return std::nullopt;
  return next;
}

}  // namespace

std::optional<uint32_t> index_file_version(const std::string& path) {
  auto fd = open_regular_file(path);
  if (!fd) return std::nullopt;
  std::string head(kHeaderBytes, '\0');
  const ssize_t got = ::pread(*fd, head.data(), head.size(), 0);
  ::close(*fd);
  if (got != ssize_t(kHeaderBytes) || head.compare(0, 4, "DIRC") != 0) return std::nullopt;
  return be32(head, 4);
}

std::optional<std::vector<std::string>> index_extensions_of(const std::string& b) {
  if (b.size() < kHeaderBytes + kHashBytes || b.compare(0, 4, "DIRC") != 0) return std::nullopt;
  const uint32_t version = be32(b, 4);
  if (version < 2 || version > 4) return std::nullopt;
  const uint32_t count = be32(b, 8);
  const size_t end = b.size() - kHashBytes;
  size_t at = kHeaderBytes;
  for (uint32_t i = 0; i < count; ++i) {
    auto next = entry_end(b, at, end, version);
    if (!next) return std::nullopt;
    at = *next;
  }
  std::vector<std::string> signatures;
  while (at < end) {
    if (at + 8 > end) return std::nullopt;
    const size_t size = be32(b, at + 4);
    if (size > end - at - 8) return std::nullopt;
    signatures.push_back(b.substr(at, 4));
    at += 8 + size;
  }
  return signatures;
}

std::optional<std::vector<std::string>> index_file_extensions(const std::string& path) {
  auto bytes = read_small_file(path, kLargestIndexRead);
  if (!bytes) return std::nullopt;
  return index_extensions_of(*bytes);
}

}  // namespace selvane
