// Decimal text of numbers, as ultoa gives it with base 10.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

std::string ultoa(std::uint64_t value);

}  // namespace dos
