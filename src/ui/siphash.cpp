/*
 * Implements SipHash with adjustable round counts: the two key words seed four state words, the
 * input is absorbed eight bytes at a time as little-endian words, the last partial block is packed
 * together with the length, and finalisation rounds mix the state before its four words are xored
 * into the result. siphash13 fixes one round per block and three at the end, and
 * avatar_color_index uses it to map an email to an index from 0 to 5.
 */
#include "ui/siphash.h"

#include <string>

namespace selvane::ui {
namespace {

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

}  // namespace

uint64_t siphash(int c_rounds, int d_rounds, uint64_t k0, uint64_t k1, std::string_view in) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  const size_t len = in.size();
  // Bytes in complete 8-byte blocks: a length of 13 gives 8, leaving a 5-byte tail.
  const size_t whole = len - len % 8;
  auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(in[i])); };
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t m = 0;
    // Byte i + k goes into bits 8k..8k+7, so the block is read little-endian whatever the host's
    // order.
    for (int k = 0; k < 8; ++k) m |= byte(i + static_cast<size_t>(k)) << (8 * k);
    s.v3 ^= m;
    for (int r = 0; r < c_rounds; ++r) s.round();
    s.v0 ^= m;
  }
  // The length's low byte fills the top byte and the tail bytes fill the low ones: for length 13,
  // 13 << 56 plus five tail bytes.
  uint64_t b = static_cast<uint64_t>(len) << 56;
  for (size_t i = whole; i < len; ++i) b |= byte(i) << (8 * (i - whole));
  s.v3 ^= b;
  for (int r = 0; r < c_rounds; ++r) s.round();
  s.v0 ^= b;
  // Flipping v2's low byte, as SipHash does, starts the finalisation rounds.
  s.v2 ^= 0xff;
  for (int r = 0; r < d_rounds; ++r) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t siphash13(uint64_t k0, uint64_t k1, std::string_view bytes) { return siphash(1, 3, k0, k1, bytes); }

size_t avatar_color_index(std::string_view email) {
  std::string bytes(email);
  // One extra byte follows the email before hashing, so the index differs from hashing the email
  // alone; the remainder keeps it within 0..5.
  bytes.push_back(static_cast<char>(0xFF));
  return static_cast<size_t>(siphash13(0, 0, bytes) % 6);
}

}  // namespace selvane::ui
