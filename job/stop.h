// Every way a run can end early.  A stop prints its lines, does its
// clean-up, prints its "Error Code" line and unwinds to the entry point;
// the exit status stays 0 whatever happened, so the code line is the
// outcome that scripts read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "job/job.h"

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
  temp_not_claimed,         // argument: the list's directory as a DOS path
  not_rewritable,           // argument: what cannot be done to the list, and why
  out_of_memory,            // wherever the run ran out; main ends it, stop() is not called
  // Not a stop: the closing warning of a run that found no file.  It
  // stays last.
  no_files,
};

// How many rows the stop table has, one for each of the above.
inline constexpr std::size_t stop_count = static_cast<std::size_t>(Stop::no_files) + 1;

// Thrown by a stop; main catches it.  The message is what the stop
// printed before its "Error Code" line: its lines that are not empty,
// without the bell.
struct Stopped {
  int code;
  std::vector<std::string> message;
};

[[noreturn]] void stop(Job& job, Stop which, std::string_view arg = {});

// The stop after a call on the DOS path failed: its hints tell the host
// path that was tried and, unless error is 0 (a stream tells none), the
// host's reason for error.
[[noreturn]] void stop_on(Job& job, Stop which, const std::string& path, int error, std::string_view arg = {});

// stop_on for a name from the list or a directory, in the code page
// page: its stop's line shows it as Console::stop_name does, and the
// stop's message keeps its bytes.
[[noreturn]] void stop_on_name(Job& job, Stop which, const std::string& name, int error, const dos::Code_page& page);

// The stop after a read of the list failed, wherever the run was reading
// it: "Unable to read file" with the list's path as typed.
[[noreturn]] void stop_reading_list(Job& job);

}  // namespace quorvex
