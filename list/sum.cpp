#include "list/sum.h"

#include <string>

#include "run/guards.h"

namespace quorvex {

// The file is read as its bytes lie, a block at a time, not as text: a CR
// is no digit, so a CR LF adds up as the one line end it reads as, and
// the text ends at a Ctrl-Z as it would.
dos::Wide sum_sizes(Run& run) {
  std::unique_ptr<dos::Stream> stream = reopen_temp(run, "r", Stop::sizes_unreadable);
  constexpr std::size_t block = 64 * 1024;
  constexpr char ctrl_z = 0x1a;
  dos::Wide kount = 0;
  std::uint64_t line = 0;
  for (std::uint64_t at = 0;;) {
    const std::string bytes = stream->read_raw(at, block);
    if (stream->read_error()) stop(run, Stop::temp_read_failed);
    if (bytes.empty()) break;
    for (char c : bytes) {
      if (c == '\n') {
        kount += line;
        line = 0;
      } else if (c >= '0' && c <= '9') {
        line = line * 10 + static_cast<std::uint64_t>(c - '0');
      } else if (c == ctrl_z) {
        return kount + line;
      }
    }
    at += bytes.size();
  }
  return kount + line;
}

}  // namespace quorvex
