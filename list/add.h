// Rows added to a list (--add): the files that no entry matched, each a
// row in the list's own layout (its name field, one blank and the
// description left empty), in the byte order of their names, with the
// list's own line end.  They go in after the last line that matched a
// file; in a list where none did, in front of the blank line before the
// line of the first summary marker, or in front of that line when no
// blank line comes before it.  Nothing that the list holds is removed,
// moved or changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "job/job.h"
#include "list/edit.h"
#include "list/rows.h"
#include "platform/stream.h"

namespace quorvex {

// Stops as a list that is not set up, before anything is written, unless
// the list open in list holds both summary markers.
void need_summary_lines(Job& job, dos::Stream& list);

// Puts the rows into the list open in list and in update, after (the end
// of the last line that matched a file, unless a rule line of dashes
// follows it) or where no line did, and tells
// how many on standard error as progress; untouched when there are none.
Set_up add_rows(Job& job, std::unique_ptr<dos::Stream>& list, std::unique_ptr<dos::Stream>& update, const Rows& rows,
                std::optional<std::uint64_t> after);

}  // namespace quorvex
