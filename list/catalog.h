// A new list made from the files directory (--init on a list that does
// not exist): a catalog of its files, one row each with the description
// left for its user to write.
//
// Its lines, each ending in CR LF: "Catalog of DIR", DIR as typed; a
// blank line; the heading "Name         Description" and its rule of 12
// dashes, a blank and 40 dashes; a row for each file that can be one
// (see rows.h); a blank line; and both summary lines with room for any
// number.  The text goes into "TEMP.TMP", which then takes the list's
// name where that is still free, so that a crash leaves no half list
// under the list's name and a list that appeared meanwhile stays.
#pragma once

#include <string>
#include <vector>

#include "job/job.h"
#include "list/rows.h"
#include "platform/code_page.h"
#include "platform/stream.h"

namespace quorvex {

// Writes the catalog of the files names (host names, in byte order) of
// the current directory, in page, into temp, which is empty.  The code
// page of the directory's searches is page from then on.
Rows write_catalog(Job& job, const dos::Code_page& page, const std::vector<std::string>& names, dos::Stream& temp);

// Gives "TEMP.TMP" (job.temp_id), closed, the list's name in the held
// directory.  Stops as a list that changed during the run, "TEMP.TMP"
// deleted, when a file has taken that name meanwhile.  A list that got
// its name by a link while "TEMP.TMP" could not be unlinked is made, and
// "TEMP.TMP" said to be left.
void place_catalog(Job& job);

}  // namespace quorvex
