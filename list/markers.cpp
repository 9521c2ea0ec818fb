#include "list/markers.h"

#include "job/stop.h"

namespace quorvex {
namespace {

constexpr int chunk_limit = 31;

}  // namespace

void validate_list(Job& job, dos::Stream& stream) {
  const bool found = stream.find_chunk(bytes_marker, chunk_limit);
  if (stream.read_error()) stop(job, Stop::read_failed, job.list_arg);
  if (!found) stop(job, Stop::not_set_up, job.list_arg);
  job.con.progress("Validation Successful!\n");
}

std::optional<std::uint64_t> find_marker(dos::Stream& fp, const std::string& marker) {
  dos::fseek(fp, 0);
  if (!fp.find_chunk(marker, chunk_limit)) return std::nullopt;
  return dos::ftell(fp);
}

}  // namespace quorvex
