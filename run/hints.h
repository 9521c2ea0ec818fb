// Hints for a person about what the command line asked for: which drives
// there are, and paths whose backslashes the shell took.  Each is added
// to the job's hints for the stop that follows.
#pragma once

#include <string_view>

#include "job/job.h"

namespace quorvex {

// The drive asked for (a letter, or the path typed without one), the
// drives in force with their host directories, and the drive table's
// entries left out because their directory does not exist.
void hint_drives(Job& job, char letter, std::string_view typed);

// For a path typed with a drive letter and text after its colon but no
// "\" or "/": the shell may have taken its backslashes.
void hint_quoting(Job& job, std::string_view typed);

}  // namespace quorvex
