// Decimal text of numbers, as ultoa gives it with base 10.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

// An unsigned number wide enough for any sum of 64-bit file lengths that
// a run can meet.
__extension__ typedef unsigned __int128 Wide;

std::string ultoa(std::uint64_t value);
// The digits of value, written to end just before end; returns where they
// start.  Room for 20 digits is enough.
char* ultoa(std::uint64_t value, char* end);
std::string ultoa(Wide value);

}  // namespace dos
