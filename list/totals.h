// The totals writer: both totals written into the list file behind their
// markers, in place over what the list holds there.
//
// A number field starts 2 bytes behind its marker's colon.  It takes the
// number with a "," before every group of three digits counted from the
// right, then blanks that erase what a longer earlier value left: 15 of
// them, or 28 minus the grouped number's length for a number wider than
// 13 characters, so that the field never grows past 28 characters while
// it can help it.
//
// Each number goes through "TEMP.TMP" as a line of decimal text and is
// read back from there.  Nothing goes into the list before both numbers
// are read back, both markers found and both fields known to have room:
// the bytes from just behind the colon to the last byte of the field hold
// no CR, LF or Ctrl-Z (bytes past the end of the file are room), and
// neither field reaches into the other one or its marker.  A list without
// room stops as one that is not set up, unchanged.  Each field then goes
// into the list in one write; one that fails or falls short has the old
// bytes put back before the run stops, so that the list holds the old
// field or the new one, never a mix of the two.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/number_text.h"
#include "platform/stream.h"
#include "job/job.h"

namespace quorvex {

// Writes kount behind the bytes marker and files behind the files marker
// of the list open for update in fp, and closes it.
void write_totals(Job& job, std::unique_ptr<dos::Stream>& fp, dos::Wide kount, std::uint64_t files);

}  // namespace quorvex
