// The measuring step: every entry of the list looked up in the current
// directory, one size line per file found.
//
// The first 12 characters of a line are its name field; the name is the
// field without its line end and trailing blanks.  A field that is empty
// then, or holds "\", "/" or ":", names nothing.  An empty line is
// skipped.  A short line's line end ends its entry, so the next line is
// still read as an entry of its own.
//
// A size line is the length in decimal, right-aligned in 8 columns (a
// longer number takes as many as it needs), then a line end.
#pragma once

#include <cstdint>

#include "platform/stream.h"
#include "platform/system.h"

namespace quorvex {

// Reads the list from its current position to its end and writes the size
// lines in list order, the matches of one entry in the order the search
// returns them.  Returns the number of files found.
std::uint64_t scan_entries(dos::System& sys, dos::Stream& list, dos::Stream& sizes);

}  // namespace quorvex
