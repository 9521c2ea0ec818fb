// Hints for a person about what the command line asked for: which drives
// there are, and paths whose backslashes the shell took, each added to
// the job's hints for the stop that follows; and about entries whose
// names the name field cut short.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job/job.h"
#include "platform/code_page.h"

namespace quorvex {

// The drive asked for (a letter, or the path typed without one), the
// drives in force with their host directories, and the drive table's
// entries left out because their directory does not exist.
void hint_drives(Job& job, char letter, std::string_view typed);

// For entries that matched no file and ran past the name field: how
// many, and the first few of them as they were cut, printed by the rule
// for names in the list's code page.
std::string cut_short_hint(std::uint64_t count, const std::vector<std::string>& first, const dos::Code_page& page);

// For a path typed with a drive letter and text after its colon but no
// "\" or "/": the shell may have taken its backslashes.
void hint_quoting(Job& job, std::string_view typed);

}  // namespace quorvex
