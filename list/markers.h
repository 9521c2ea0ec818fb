// The two summary lines of a list file and the search for them.
//
// The list is read in chunks of at most 30 characters, each ending early
// after a line end; a marker counts only where a chunk is exactly the
// marker, that is at the start of a line or at character 31, 61, ... of a
// longer one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/stream.h"
#include "job/job.h"

namespace quorvex {

inline const std::string bytes_marker = "Total Bytes in this Directory:";
inline const std::string files_marker = "Total Files in this Directory:";

// Returns once the bytes marker has been read from the stream; stops with
// code 4 when the list ends without it, with code 3 when a read fails.
void validate_list(Job& job, dos::Stream& stream);

// The byte offset just behind the first occurrence of the marker, read
// from the start of the file; nothing when the file holds none or a read
// failed (the stream's read_error() tells which).
// Stops as a list that is not set up, after the hint why and that
// --init sets it up.
[[noreturn]] void stop_not_set_up(Job& job, std::string why);
// Stops as a list that is not set up, with the hint that it is UTF-16
// text, which this program can neither update nor set up.
[[noreturn]] void stop_utf16(Job& job);

std::optional<std::uint64_t> find_marker(dos::Stream& fp, const std::string& marker);

}  // namespace quorvex
