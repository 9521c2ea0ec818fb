/*
 * Settles how many threads a run starts with and how far it may grow, from the environment's text
 * or else from the processors, and works out each later count from the figures it is handed.
 */
#include "platform/thread_count.h"

#include <algorithm>
#include <string>

#include "platform/host_process.h"

namespace dos {

Thread_count Thread_count::fixed(unsigned threads) {
  const unsigned n = std::clamp(threads, 1u, max_threads);
  return {n, n, false};
}

Thread_count Thread_count::following_the_waiting(unsigned processors) {
  return {std::clamp(processors, 1u, max_threads), max_threads, false};
}

Thread_count parse_thread_count(std::optional<std::string_view> text, unsigned processors) {
  Thread_count fallback = Thread_count::following_the_waiting(processors);
  if (!text || text->empty()) return fallback;
  // Set ahead of the loop, so that each later return of fallback carries it; unset and empty text
  // have left by now unmarked.
  fallback.malformed = true;
  unsigned n = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return fallback;
    // Past the cap the digits no longer matter, and cannot overflow.
    n = std::min(n * 10 + static_cast<unsigned>(c - '0'), max_threads + 1);
  }
  if (n == 0) return fallback;
  return Thread_count::fixed(n);
}

Thread_count thread_count_from_environment(Console& con) {
  std::optional<std::string> text = host::environment("QUORVEX_THREADS");
  Thread_count count = parse_thread_count(text, host::processors_available());
  if (count.malformed) con.notice("QUORVEX_THREADS: ignoring malformed value \"" + *text + "\"\n");
  return count;
}

unsigned next_thread_count(unsigned now, unsigned most, std::uint64_t timed, std::uint64_t waited) {
  // With 40 timed and 20 waited, 20 * 2 is not below 40, so 8 threads become 16. A fixed count has
  // most equal to start and stays put.
  if (timed < review_queries || waited * 2 < timed) return now;
  return std::min(now * 2, std::max(now, most));
}

}  // namespace dos
