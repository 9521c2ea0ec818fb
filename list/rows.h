// Files turned into rows of a list: each file's name in the list's code
// page, padded in its name field, and the files that cannot be rows with
// the reason why.
//
// Every line of a list is looked up as an entry, so a file is a row only
// where the search of its row finds exactly that file and no other line
// of the list finds it.  A name that the field cannot hold (longer than
// 12 characters, outside the code page, with a control character or a
// byte that is no UTF-8), or that the scan would read as something else
// (a wildcard, a path separator or a drive's colon, a blank or a TAB,
// which ends the name or reaches past the field) is no row either.
#pragma once

#include <string>
#include <vector>

#include "job/job.h"
#include "platform/code_page.h"

namespace quorvex {

// The characters of a name field.
inline constexpr std::size_t name_field = 12;

struct Left_out {
  std::string name;    // the file's host name
  std::string reason;  // as "longer than 12 characters"
};

struct Rows {
  std::vector<std::string> added;  // the files' host names, in the order of their rows
  std::vector<std::string> rows;   // each row as the list holds it, without its line end
  std::vector<Left_out> left_out;  // in byte order of the names
};

// The rows for the files names (host names, in byte order) of the
// current directory, in byte order of the names as the list holds them,
// for a list in page whose other lines are lines (without line ends).
// Stops as a read failure of the files directory when a search cannot be
// made.
Rows rows_for(Job& job, const dos::Code_page& page, const std::vector<std::string>& names,
              const std::vector<std::string>& lines);

}  // namespace quorvex
