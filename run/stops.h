// The stop table's other uses: the code of each row, and the two ends of
// a run that stop() does not make, running out of memory and the closing
// warning.  stop() itself is defined with the table, in stops.cpp.
#pragma once

#include <string>
#include <vector>

#include "job/stop.h"
#include "platform/console.h"

namespace quorvex {

// The code of the "Error Code" line that which prints.
int error_code(Stop which);

// The lines of a stop that takes no argument, as Stopped holds them.
std::vector<std::string> message_of(Stop which);

// The end of a run that ran out of memory, wherever that happened;
// returns 3.  It allocates nothing.
int stop_out_of_memory(dos::Console& con);

// The warning of a run that completed without finding a file; returns 6.
// Its hints come before its "Error Code" line.
int warn_no_files(dos::Console& con, const std::vector<std::string>& hints = {});

}  // namespace quorvex
