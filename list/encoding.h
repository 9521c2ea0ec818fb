// The code page of a list that none was chosen for: UTF-8 when the whole
// text of the list (up to a Ctrl-Z, which ends it) is well-formed UTF-8,
// else code page 437.  One decision for the whole list, made by a pass of
// its own over it before the scan.
#pragma once

#include "job/job.h"
#include "platform/code_page.h"
#include "platform/stream.h"

namespace quorvex {

// Reads the list from its current position to its end; a read that fails
// stops the run as the list's read failure.
dos::Code_page list_code_page(Job& job, dos::Stream& list);

}  // namespace quorvex
