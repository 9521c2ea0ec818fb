// What the steps of one run share: the services, the console, and the
// names and drive that the stops and the list steps need.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/system.h"

namespace quorvex {

struct Run {
  dos::System& sys;
  dos::Console& con;
  std::string list_arg;   // the list file's path as typed
  std::string list_path;  // the list file's absolute path, once it is open
  std::string temp_path;  // absolute path of "TEMP.TMP" in the list file's directory
  std::int16_t olddrive = 0;  // the home drive, 1 for A:
  std::string files_arg;  // the files directory's path as typed
};

}  // namespace quorvex
