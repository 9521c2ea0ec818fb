// A check of the list's totals: each total compared with the text its
// number field holds now, and nothing written anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/number_text.h"
#include "platform/stream.h"
#include "job/job.h"

namespace quorvex {

// Finds both number fields as a run would, with the same checks of their
// room, and writes one line per marker to standard error: the marker, two
// blanks and the grouped total, then " (current)" or " (list holds:
// OLD)", OLD being what the field shows now up to the widest field or the
// line end, blanks trimmed, printed by the name rule of printable_name.
// A total is current when the bytes that a run would write it over hold
// it, give or take blanks, so that a run would leave them as they are.
struct Check_result {
  bool current;  // both totals are
  std::string bytes_held;  // what each field shows now, blanks trimmed
  std::string files_held;
};
Check_result check_totals(Job& job, dos::Stream& list, dos::Wide kount, std::uint64_t files);

// Why an update of the list would stop before its first write, in the
// order an update meets it: the list not writable by this user, its
// directory not writable, a "TEMP.TMP" there that an update would not
// take, or the list itself that "TEMP.TMP" (job.temp_id).  Asked by
// access checks and status queries only, which neither create nor open
// anything for writing; nothing when an update would get that far.
std::optional<std::string> update_blocker(Job& job);

}  // namespace quorvex
