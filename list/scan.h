// The measuring step: every entry of the list looked up in the current
// directory, one size line per file found.
//
// The first 12 characters of a line are its name field (in the code page
// the platform's searches are set to: 12 bytes, or in UTF-8 up to 12
// well-formed sequences, a byte of none counting as one); the name is the
// field without its line end and trailing blanks.  A field that is empty
// then, or holds "\", "/" or ":", names nothing.  An empty line is
// skipped.  A short line's line end ends its entry, so the next line is
// still read as an entry of its own.
//
// A size line is the length in decimal, right-aligned in 8 columns (a
// longer number takes as many as it needs), then a line end.
//
// What cannot be read stops the run with code 3 rather than count as
// nothing: the list (named by its path as typed), the files directory
// (its path as typed) and the status of a file an entry matches (the
// entry's name).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/stream.h"
#include "job/job.h"

namespace quorvex {

// Where the scan's findings go, as it makes them.
struct Scan_sink {
  std::function<void(std::uint64_t)> found;  // the length of a file found
  // The name of an entry that matched no file, unless it holds a blank
  // (a heading, a summary line, indented text): a file name here never
  // does.  May be left empty.
  std::function<void(const std::string&)> missing;
  // Once for each file found that is the list file itself (under any of
  // its names), after found.  May be left empty.
  std::function<void()> list_found;
  // The name of an entry that missing gets, which runs past its name
  // field as well: the name fills the field, the character after the
  // field is none of a blank, a TAB and the line's end, and the line holds
  // no summary marker.  Such a name was most likely cut short by the
  // field.  May be left empty.
  std::function<void(const std::string&)> cut_short;
  // For each entry that matched a file, where its line ends: just behind
  // its LF, or where the list ends.  May be left empty.
  std::function<void(std::uint64_t)> matched_line;
};

// Reads the list from its current position to its end and hands on the
// lengths in list order, the matches of one entry in the order the search
// returns them.  Returns the number of files found.
std::uint64_t scan_entries(Job& job, dos::Stream& list, const Scan_sink& sink);

void write_size_line(dos::Stream& sizes, std::uint64_t length);

}  // namespace quorvex
