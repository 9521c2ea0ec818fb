#include "list/sum.h"

#include <string_view>

#include "job/guards.h"

namespace quorvex {

// A CR is no digit, so the size lines are read as their bytes lie, a
// buffer at a time: a CR LF adds up as the one line end it reads as.
dos::Wide sum_sizes(Job& job) {
  std::unique_ptr<dos::Stream> stream = reopen_temp(job, "r", Stop::sizes_unreadable);
  dos::Wide kount = 0;
  std::uint64_t line = 0;
  std::string_view bytes;
  while (stream->read_block(bytes)) {
    for (char c : bytes) {
      if (c == '\n') {
        kount += line;
        line = 0;
      } else if (c >= '0' && c <= '9') {
        line = line * 10 + static_cast<std::uint64_t>(c - '0');
      }
    }
  }
  if (stream->read_error()) stop_on(job, Stop::temp_read_failed, temp_name, 0);
  return kount + line;
}

}  // namespace quorvex
