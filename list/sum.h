// The bytes total: the size lines of "TEMP.TMP" read back and added up.
#pragma once

#include <cstdint>

#include "platform/number_text.h"
#include "job/job.h"

namespace quorvex {

// Every size line adds the value of its digits; blanks only align them.
// The sum is exact however far it passes 64 bits.
// Stops with code 5 when the temporary file cannot be opened or read.
dos::Wide sum_sizes(Job& job);

}  // namespace quorvex
