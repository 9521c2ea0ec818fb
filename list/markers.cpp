#include "list/markers.h"

#include "run/stops.h"

namespace quorvex {
namespace {

constexpr int chunk_limit = 31;

// Most chunks of a list are as long as a marker (the whole chunks of its
// longer lines): their first character tells them apart at once.
bool is_marker(const std::string& chunk, const std::string& marker) {
  return chunk.size() == marker.size() && chunk[0] == marker[0] && chunk == marker;
}

}  // namespace

void validate_list(Run& run, dos::Stream& stream) {
  std::string name;
  for (;;) {
    dos::fgets(name, chunk_limit, stream);
    if (stream.read_error()) stop(run, Stop::read_failed, run.list_arg);
    if (is_marker(name, bytes_marker)) {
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
  std::string name;
  while (dos::fgets(name, chunk_limit, fp)) {
    if (is_marker(name, marker)) return dos::ftell(fp);
  }
  return std::nullopt;
}

}  // namespace quorvex
