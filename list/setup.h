// Setting a list up for the run (--init): the summary lines it lacks are
// added and those too short for their numbers widened, nothing else.
//
// A summary line that is added is its marker and 30 blanks, the room of
// the widest number, with the list's own line end: CR LF when its first
// line end is CR LF, LF when that is a lone LF, CR LF for a list without
// one.  A list without the bytes marker gets both lines at the end of its
// text (before a Ctrl-Z that ends it); one with a single marker gets the
// other line right after that marker's line, which ends, as for the
// marker search, at a LF (a lone CR ends no line).  A marker line shorter
// than 60 characters from the marker to its line end (a CR, LF or Ctrl-Z)
// gets blanks before its line end up to 60; one that ends with the file
// has room already.
//
// The changes go into the list as edit.h tells.
#pragma once

#include <memory>

#include "job/job.h"
#include "list/edit.h"
#include "platform/stream.h"

namespace quorvex {

// Sets up the list open in list (for reading) and in update, telling
// each change on standard error as progress.  For a replaced list both
// streams and the list's lock are gone, and "TEMP.TMP" has become the
// list.  Stops as a list that is not set up for one that starts with a
// UTF-16 byte order mark, as one whose write failed or that changed, and
// with "quorvex: cannot widen LIST: it has 2 links" (or ": it is a
// symbolic link") before a rewrite it must refuse, or with ": its
// extended attributes cannot be given to the new text" when the new text
// could not keep them.
Set_up set_up_list(Job& job, std::unique_ptr<dos::Stream>& list, std::unique_ptr<dos::Stream>& update);

}  // namespace quorvex
