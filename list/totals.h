// The totals writer: one number written into the list file behind its
// marker, in place over what the list holds there.
//
// The number field starts 2 bytes behind the marker's colon.  It takes
// the number with a "," before every group of three digits counted from
// the right, then blanks that erase what a longer earlier value left:
// 15 of them, or 28 minus the grouped number's length for a number wider
// than 13 characters, so that the field never grows past 28 characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/stream.h"
#include "run/run_state.h"

namespace quorvex {

// The number field starts this many bytes behind the marker.
inline constexpr std::uint64_t field_gap = 2;

// Decimal digits with a "," before every group of three counted from the
// right.
std::string grouped(const std::string& digits);

// Writes value behind marker.  The number goes through "TEMP.TMP" as a
// line of decimal text and is copied from there into the list.  The first
// call, with fp empty, is the bytes total: it opens the list for update
// into fp, which the second call, the file count, uses again.
void write_total(Run& run, std::uint64_t value, const std::string& marker, std::unique_ptr<dos::Stream>& fp);

// Copies numread characters from temp to fp with the commas; returns the
// number of characters written.
int put_grouped(dos::Stream& temp, dos::Stream& fp, int numread);

// The number of blanks written behind a grouped number of this length.
int trailer_length(int grouped_length);

}  // namespace quorvex
