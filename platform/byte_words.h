// Bytes looked at eight at a time, as one 64-bit word.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// The eight bytes of w folded as dos::fold folds each: ASCII lower-case
// letters made upper case, every other byte as it is.  A byte's seven low
// bits plus the offsets below stay under 0x100, so no carry reaches the
// next byte.
constexpr std::uint64_t fold(std::uint64_t w) {
  const std::uint64_t low7 = w & ~highs;
  const std::uint64_t from_a = low7 + ones * (0x80 - 'a');
  const std::uint64_t past_z = low7 + ones * (0x80 - 'z' - 1);
  const std::uint64_t lower = from_a & ~past_z & ~w & highs;
  return w - (lower >> 2);
}

// Whether some byte of w is c: such a byte is a zero byte of w ^ (c in
// every byte).
constexpr bool has_byte(std::uint64_t w, char c) { return below(w ^ ones * static_cast<unsigned char>(c), 1) != 0; }

// Whether some byte of s is one of cs, eight bytes at a time; the last
// word of a string that is no whole number of words overlaps the one
// before it.
template <char... cs>
bool has_any_of(std::string_view s) {
  if (s.size() < sizeof(std::uint64_t)) {
    for (char c : s) {
      if (((c == cs) || ...)) return true;
    }
    return false;
  }
  for (std::size_t at = 0;; at += sizeof(std::uint64_t)) {
    const std::uint64_t w = load(s.data() + std::min(at, s.size() - sizeof(std::uint64_t)));
    if ((has_byte(w, cs) || ...)) return true;
    if (at + sizeof(std::uint64_t) >= s.size()) return false;
  }
}

}  // namespace dos::words
