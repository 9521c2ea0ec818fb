// How many threads answer the directory searches: QUORVEX_THREADS, a
// whole number from 1 up (1: no pool, every search made on the spot),
// capped at max_threads; unset or empty, the number of processors online,
// capped the same way.
#pragma once

#include <optional>
#include <string_view>

#include "platform/console.h"

namespace dos {

constexpr unsigned max_threads = 32;

struct Thread_count {
  unsigned threads;
  bool malformed;  // the text was not a whole number from 1 up, and was ignored
};

Thread_count parse_thread_count(std::optional<std::string_view> text, unsigned online);

// Reads the count from QUORVEX_THREADS; text that is ignored becomes a
// notice on the console.
unsigned thread_count_from_environment(Console& con);

}  // namespace dos
