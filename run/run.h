// One run of the program: the fixed sequence from the command line to the
// totals written into the list file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/system.h"
#include "run/options.h"

namespace quorvex {

// args[0] is the program's path, args[1] the list file, args[2] the files
// directory; further arguments are ignored.  Returns the code of the
// "Error Code" line the run ended with (6 for the no-files warning), or
// nothing for a run that completed cleanly.
std::optional<int> run_quorvex(dos::System& sys, dos::Console& con, const std::vector<std::string>& args);

// The same run with the options of a parsed command line; an unknown
// option ends it with the usage stop.
Outcome run_quorvex(dos::System& sys, dos::Console& con, const Command_line& command);

}  // namespace quorvex
