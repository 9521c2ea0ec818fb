// The bytes total: the size lines of "TEMP.TMP" read back and added up.
#pragma once

#include <cstdint>

#include "run/run_state.h"

namespace quorvex {

// Every size line adds the value of its digits; blanks only align them.
// Stops with code 5 when the temporary file cannot be opened or read.
std::uint64_t sum_sizes(Run& run);

}  // namespace quorvex
