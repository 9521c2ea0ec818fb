// What the list steps need of a run: the services, the console, the
// paths and names of the list and of "TEMP.TMP", and the state that the
// guards keep while the run holds its two files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/system.h"

namespace quorvex {

// The run's intermediate file, in the list file's directory.
inline const std::string temp_name = "TEMP.TMP";

struct Job {
  dos::System& sys;
  dos::Console& con;
  std::string list_arg{};   // the list file's path as typed
  std::string list_path{};  // the list file's absolute path, once it is open
  std::string list_name{};  // the list file's name in its directory, which the run holds
  std::string temp_path{};  // absolute path of "TEMP.TMP" in the list file's directory
  std::int16_t olddrive = 0;  // the home drive, 1 for A:, which a stop may return to
  std::string files_arg{};  // the files directory's path as typed
  std::string list_dir{};  // the list file's directory as a DOS path, once the list is open
  // The "TEMP.TMP" this run claimed, or for a check the one there that an
  // update would take up.
  dos::host::File_id temp_id{};
  // Held from the list's opening until the run ends, past the last close.
  std::optional<dos::host::File_lock> list_lock{};
  dos::host::File_state list_state{};  // the list as it was once the run held it
  // Where the markers' first occurrences end, found while the list was in
  // list_state (see seen_marker).
  std::optional<std::uint64_t> bytes_marker_end{};
  std::optional<std::uint64_t> files_marker_end{};
  bool told_waiting = false;           // the run said that it waits for another
  // Lines that explain the stop about to come, shown before its "Error
  // Code" line where the console shows hints.
  std::vector<std::string> hints{};
};

}  // namespace quorvex
