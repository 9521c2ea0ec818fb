#include "platform/thread_count.h"

#include <algorithm>
#include <string>
#include <thread>

#include "platform/host_process.h"

namespace dos {

Thread_count parse_thread_count(std::optional<std::string_view> text, unsigned online) {
  const unsigned fallback = std::clamp(online, 1u, max_threads);
  if (!text || text->empty()) return {fallback, false};
  unsigned n = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return {fallback, true};
    // Past the cap the digits no longer matter, and cannot overflow.
    n = std::min(n * 10 + static_cast<unsigned>(c - '0'), max_threads + 1);
  }
  if (n == 0) return {fallback, true};
  return {std::min(n, max_threads), false};
}

unsigned thread_count_from_environment(Console& con) {
  std::optional<std::string> text = host::environment("QUORVEX_THREADS");
  Thread_count count = parse_thread_count(text, std::thread::hardware_concurrency());
  if (count.malformed) con.notice("QUORVEX_THREADS: ignoring malformed value \"" + *text + "\"\n");
  return count.threads;
}

}  // namespace dos
