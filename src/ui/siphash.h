#pragma once
// SipHash-1-3 with 64-bit output, as used to pick an avatar colour that stays
// the same for the same e-mail address everywhere.

#include <cstdint>
#include <string_view>

namespace selvane::ui {

// SipHash with c compression and d finalization rounds (2-4 is the classic).
uint64_t siphash(int c_rounds, int d_rounds, uint64_t k0, uint64_t k1, std::string_view bytes);
uint64_t siphash13(uint64_t k0, uint64_t k1, std::string_view bytes);

// Categorical colour index 0..5 for an e-mail: SipHash-1-3 (keys zero) of its
// bytes followed by one 0xFF byte, modulo 6.
size_t avatar_color_index(std::string_view email);

}  // namespace selvane::ui
