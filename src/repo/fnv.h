#pragma once
// FNV-1a, 64 bits: the digests of what was shown and of the references.
// Stable from run to run and build to build, which std::hash need not be.

#include <cstdint>
#include <string_view>

namespace selvane {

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
  // Never 0, which the callers keep for "nothing to compare".
  uint64_t digest() const { return h == 0 ? 1 : h; }
};

}  // namespace selvane
