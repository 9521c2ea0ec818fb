#include "list/markers.h"

#include "job/stop.h"

namespace quorvex {
namespace {

constexpr int chunk_limit = 31;

// A list saved as UTF-16 holds no marker in 8-bit text, and --init
// would set up a list of mixed text.
bool is_utf16(dos::Stream& stream) {
  const std::string start = stream.read_at(0, 2);
  return start == "\xff\xfe" || start == "\xfe\xff";
}

bool as_held(const Job& job, const dos::Stream& fp) { return fp.state() == job.list_state; }

template <typename Held>
auto& noted(Held& job, const std::string& marker) {
  return marker == bytes_marker ? job.bytes_marker_end : job.files_marker_end;
}

// Notes where the marker's first occurrence ends, found in the list open
// in fp, unless the list is no longer as the run holds it.
void note_marker(Job& job, const dos::Stream& fp, const std::string& marker, std::uint64_t end) {
  if (as_held(job, fp)) noted(job, marker) = end;
}

}  // namespace

void stop_not_set_up(Job& job, std::string why) {
  job.hints.push_back(std::move(why));
  job.hints.push_back("'quorvex --init' sets the list up");
  stop(job, Stop::not_set_up, job.list_arg);
}

void stop_utf16(Job& job) {
  job.hints.push_back("the list is UTF-16 text, which quorvex can neither update nor set up: save it as 8-bit or "
                      "UTF-8 text");
  stop(job, Stop::not_set_up, job.list_arg);
}

void validate_list(Job& job, dos::Stream& stream) {
  const bool found = stream.find_chunk(bytes_marker, chunk_limit);
  if (stream.read_error()) stop_reading_list(job);
  if (!found && is_utf16(stream)) stop_utf16(job);
  if (!found) stop_not_set_up(job, "the list has no line '" + bytes_marker + "'");
  // The search started at the list's first byte, as find_marker's does.
  note_marker(job, stream, bytes_marker, dos::ftell(stream));
  job.con.progress("Validation Successful!\n");
}

std::optional<std::uint64_t> find_marker(dos::Stream& fp, const std::string& marker) {
  dos::fseek(fp, 0);
  if (!fp.find_chunk(marker, chunk_limit)) return std::nullopt;
  return dos::ftell(fp);
}

std::optional<std::uint64_t> seen_marker(const Job& job, const dos::Stream& fp, const std::string& marker) {
  const std::optional<std::uint64_t>& end = noted(job, marker);
  if (!end || !as_held(job, fp)) return std::nullopt;
  return end;
}

void look_for_files_marker(Job& job, dos::Stream& fp) {
  if (const std::optional<std::uint64_t> end = find_marker(fp, files_marker)) note_marker(job, fp, files_marker, *end);
}

}  // namespace quorvex
