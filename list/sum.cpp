#include "list/sum.h"

#include <string_view>

#include "run/guards.h"

namespace quorvex {

dos::Wide sum_sizes(Run& run) {
  std::unique_ptr<dos::Stream> stream = reopen_temp(run, "r", Stop::sizes_unreadable);
  dos::Wide kount = 0;
  std::uint64_t line = 0;
  // Read a line at a time; a piece ends early only on a very long line.
  constexpr int piece_limit = 256;
  std::string_view piece;
  while (stream->read_chunk(piece, piece_limit)) {
    for (char c : piece) {
      if (c == '\n') {
        kount += line;
        line = 0;
      } else if (c >= '0' && c <= '9') {
        line = line * 10 + static_cast<std::uint64_t>(c - '0');
      }
    }
  }
  if (stream->read_error()) stop(run, Stop::temp_read_failed);
  return kount + line;
}

}  // namespace quorvex
