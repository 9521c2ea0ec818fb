// A check of the list's totals: each total compared with the text its
// number field holds now, and nothing written anywhere.
#pragma once

#include <cstdint>
#include <string>

#include "platform/number_text.h"
#include "platform/stream.h"
#include "run/run_state.h"

namespace quorvex {

// Writes one line per marker to standard error, the marker, two blanks
// and the grouped total, then " (current)" or " (list holds: OLD)", OLD
// being what the field holds now, blanks trimmed.  A total is current
// when the bytes that a run would write it over hold it, give or take
// blanks, so that a run would leave them as they are.  Returns whether
// both totals are current.  Stops as a list that is not set up when a
// marker is missing.
bool check_totals(Run& run, dos::Stream& list, dos::Wide kount, std::uint64_t files);

// The bytes of the number field starting at field_start, up to the widest
// field a run writes or to the line end before that.
std::string field_bytes(dos::Stream& list, std::uint64_t field_start);

}  // namespace quorvex
