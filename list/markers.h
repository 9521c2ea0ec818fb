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

// The characters of a summary line from its marker to its line end that
// take the widest number: the marker, 2 separators and the number.
inline constexpr std::size_t line_room = 60;

// A summary line with room for any number and nothing in it yet: the
// marker, blanks up to line_room and the line end.
inline std::string summary_line(const std::string& marker, const std::string& eol) {
  return marker + std::string(line_room - marker.size(), ' ') + eol;
}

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

// Where the marker's first occurrence ends, as validate_list or
// look_for_files_marker found it, as long as the list open in fp is still
// as the run holds it: nothing otherwise, for find_marker to tell.
std::optional<std::uint64_t> seen_marker(const Job& job, const dos::Stream& fp, const std::string& marker);
// Looks for the files marker now, for seen_marker to tell later: with a
// long list, while the files directory is listed meanwhile.  What the
// search meets stays for the search made then: a read that fails here
// fails that one, and a list without the marker stops there.
void look_for_files_marker(Job& job, dos::Stream& fp);

}  // namespace quorvex
