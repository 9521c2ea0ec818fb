#include "platform/number_text.h"

namespace dos {

char* ultoa(std::uint64_t value, char* end) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

std::string ultoa(std::uint64_t value) {
  char digits[20];  // UINT64_MAX has 20
  char* const end = digits + sizeof digits;
  return std::string(ultoa(value, end), end);
}

// Nineteen digits at a time, so that a number within 64 bits costs no
// wide division.
std::string ultoa(Wide value) {
  constexpr std::uint64_t nineteen_digits = 10'000'000'000'000'000'000ull;
  if (value <= UINT64_MAX) return ultoa(static_cast<std::uint64_t>(value));
  std::string low = ultoa(static_cast<std::uint64_t>(value % nineteen_digits));
  return ultoa(value / nineteen_digits) + std::string(19 - low.size(), '0') + low;
}

}  // namespace dos
