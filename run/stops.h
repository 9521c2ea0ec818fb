// Every way a run can end early, and the closing warning.  A stop prints
// its lines, does its clean-up, prints its "Error Code" line and unwinds
// to the entry point; the exit status stays 0 whatever happened, so the
// code line is the outcome that scripts read.
#pragma once

#include <memory>
#include <string_view>

#include "run/run_state.h"

namespace quorvex {

enum class Stop {
  usage,                    // fewer than two arguments
  drive_not_selected,       // argument: the drive letter
  chdir_failed,             // the host's error is in the system's error()
  list_unreadable,
  temp_not_created,
  not_set_up,               // a marker is missing; argument: the list path as typed
  sizes_unreadable,
  number_not_created,
  bytes_number_unreadable,
  list_not_updatable,       // argument: the list path as typed
  count_number_unreadable,
  write_failed,             // argument: the file whose write failed
  read_failed,              // argument: the file or directory whose read failed
  temp_read_failed,
  list_changed,             // argument: the list path as typed
  temp_replaced,            // "TEMP.TMP" is no longer the file this run created
};

// Thrown by a stop; main catches it.
struct Stopped {
  int code;
};

[[noreturn]] void stop(Run& run, Stop which, std::string_view arg = {});

// Closes a stream written to, or stops with code 3 naming the file when
// anything written to it was lost.
void close_or_stop(Run& run, std::unique_ptr<dos::Stream>& stream, std::string_view name);

// The end of a run that ran out of memory, wherever that happened;
// returns 3.  It allocates nothing.
int stop_out_of_memory(dos::Console& con);

// The warning of a run that completed without finding a file; returns 6.
int warn_no_files(dos::Console& con);

}  // namespace quorvex
