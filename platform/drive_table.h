// The drive table: which host directory stands for which drive letter.
// Its text has entries "LETTER=ROOT" separated by ";", the letter in
// either case and the root an absolute host directory ("/srv/lists" on
// Linux; "C:\LISTS", "C:/LISTS" or "\\server\share" on Windows).  A letter
// given in more than one entry stands for the root of its last one.  No
// text at all means the host's own drives where it has drive letters,
// else "C=/".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace dos {

struct Drive_mapping {
  int drive;  // 0 for A:
  std::string root;
};

struct Drive_table {
  std::vector<Drive_mapping> mappings;
  std::vector<std::string> malformed;  // entries that were ignored, as written
  // Drives given by more than one entry, once each, in the order of their
  // second entry; the last entry for each is the one in mappings.
  std::vector<int> repeated;
};

Drive_table parse_drive_table(std::string_view text);

// The host's own drives, bit 0 for A:, each at its own root.
Drive_table native_drive_table(std::uint32_t drives);

// Reads the table from QUORVEX_DRIVES; every malformed entry, and every
// letter given more than once, becomes a notice on the console.
Drive_table drive_table_from_environment(Console& con);

}  // namespace dos
