// Bytes looked at eight at a time, as one 64-bit word.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace dos::words {

inline constexpr std::uint64_t ones = 0x0101010101010101ull;
inline constexpr std::uint64_t highs = ones * 0x80;

// The eight bytes from p on, the first in the low bits whatever the
// host's byte order, so that counting zero bits from the low end counts
// bytes in address order.
inline std::uint64_t load(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The bytes of w below limit (at most 0x80), each marked by its high bit.
// The lowest mark is exact; above it a borrow may also mark a byte equal
// to limit.
constexpr std::uint64_t below(std::uint64_t w, unsigned char limit) { return (w - ones * limit) & ~w & highs; }

}  // namespace dos::words
