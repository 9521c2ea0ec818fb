#include "list/markers.h"

#include <string_view>

#include "run/stops.h"

namespace quorvex {
namespace {

constexpr int chunk_limit = 31;

// Most chunks of a list are as long as a marker (the whole chunks of its
// longer lines): their first character tells them apart at once.
bool is_marker(std::string_view chunk, const std::string& marker) {
  return chunk.size() == marker.size() && chunk[0] == marker[0] && chunk == marker;
}

}  // namespace

void validate_list(Run& run, dos::Stream& stream) {
  // Chunks are looked at where they lie, not copied: only one is wanted.
  std::string_view chunk;
  for (;;) {
    const bool read = stream.read_chunk(chunk, chunk_limit);
    if (stream.read_error()) stop(run, Stop::read_failed, run.list_arg);
    if (read && is_marker(chunk, bytes_marker)) {
      run.con.err("Validation Successful!\n");
      return;
    }
    // Tested only after a chunk that is not the marker, so a marker that
    // ends the file without a line end still counts.
    if (stream.eof()) stop(run, Stop::not_set_up, run.list_arg);
  }
}

std::optional<std::uint64_t> find_marker(dos::Stream& fp, const std::string& marker) {
  dos::fseek(fp, 0);
  std::string_view chunk;
  while (fp.read_chunk(chunk, chunk_limit)) {
    if (is_marker(chunk, marker)) return dos::ftell(fp);
  }
  return std::nullopt;
}

}  // namespace quorvex
