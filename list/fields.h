// The two number fields of a list, located and read before anything is
// written, so that the writer and the check see the same fields.
//
// A number field starts 2 bytes behind its marker's colon and takes the
// grouped number and its trailer of blanks.  It has room when the bytes
// from just behind the colon to the field's last byte hold no CR, LF or
// Ctrl-Z (bytes past the end of the file are room), and two fields fit
// when neither reaches into the other one or its marker.
#pragma once

#include <cstdint>
#include <string>

#include "platform/number_text.h"
#include "platform/stream.h"
#include "job/job.h"

namespace quorvex {

// The number field starts this many bytes behind the marker.
inline constexpr std::uint64_t field_gap = 2;

// One number field as it is to be written, and what the list holds from
// the marker's colon to the field's end.
struct Field {
  std::uint64_t marker_at;  // where its marker starts
  std::uint64_t colon_end;  // just behind the marker's colon
  std::string text;         // the grouped number and its trailer
  std::string behind;       // the list's bytes from colon_end on, fewer where it ends

  std::uint64_t at() const { return colon_end + field_gap; }
  std::uint64_t end() const { return at() + text.size(); }
  bool has_room() const { return behind.find_first_of("\r\n\x1a") == std::string::npos; }
  // What the list holds where the field goes.
  std::string old_bytes() const { return behind.size() > field_gap ? behind.substr(field_gap) : ""; }
};

// The field of the first marker in fp for the decimal digits of number.
// Stops as a list that is not set up when the marker is missing, and
// with a read failure when the list cannot be read.
Field locate(Job& job, dos::Stream& fp, const std::string& marker, const std::string& number);

// The bytes total kount, in which list_matches files found were the list
// itself, counted at its length now, with them counted at the length the
// list has once both fields are written: a field past the list's end
// makes it longer, and longer still when that makes the total a digit
// longer.  A run writes that total and a check compares it.
dos::Wide counted_as_written(Job& job, dos::Stream& list, dos::Wide kount, std::uint64_t files,
                             std::uint64_t list_matches);

// Stops as a list that is not set up unless both fields have room and
// keep apart.
void need_room(Job& job, const Field& bytes, const Field& count);

// Decimal digits with a "," before every group of three counted from the
// right.
std::string grouped(const std::string& digits);

// The number of blanks written behind a grouped number of this length.
int trailer_length(int grouped_length);

}  // namespace quorvex
