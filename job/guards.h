// What keeps a run's two files its own.  The list is locked against other
// runs that reach it by any name, and checked just before the first write
// into it for a change that anything else made meanwhile.  "TEMP.TMP" is
// opened again only while its name still reaches the file this run made.
#pragma once

#include <memory>
#include <string_view>

#include "job/job.h"
#include "job/stop.h"
#include "platform/stream.h"

namespace quorvex {

// Writes "Waiting for another run in <the list's directory>" once, when
// the first lock the run asks for is not granted at once.
dos::host::On_wait waiting_notice(Job& job);

// Takes a lock on the list open in stream, waiting for it (with the
// waiting notice), then records the list's state; stops with code 3 when
// either cannot be had.  A lock the run held on the list before is let
// go first.
void hold_list(Job& job, const dos::Stream& list, dos::host::Lock_mode mode);

// Whether the list's name in its directory, which the run holds, still
// names the file the lock was taken on.  A run that waited for the lock
// of a list that another run replaced meanwhile opens the new one and
// starts over, rather than take its replacement for a change under it.
// Stops with code 3 when the name cannot be opened or its file's state
// read: a failure there tells nothing of a replacement.
bool list_still_named(Job& job);

// Stops with "File <list as typed> changed during the run" and code 3,
// before anything is written, unless the list open in fp, the file the
// lock was taken on and the file its path names now are all still the
// file in the state recorded.
void check_list_unchanged(Job& job, const dos::Stream& fp);

// Opens "TEMP.TMP" again with mode "r" or "w+" (which empties it); stops
// with code 5 when its name no longer reaches the file this run created,
// and with on_failure when it cannot be opened.
std::unique_ptr<dos::Stream> reopen_temp(Job& job, const char* mode, Stop on_failure);

// Closes a stream written to, or stops with code 3 naming the file when
// anything written to it was lost.
void close_or_stop(Job& job, std::unique_ptr<dos::Stream>& stream, std::string_view name);

}  // namespace quorvex
