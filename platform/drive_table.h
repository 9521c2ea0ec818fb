// The drive table: which host directory stands for which drive letter.
// Its text has entries "LETTER=/absolute/host/dir" separated by ";", the
// letter in either case; no text at all means "C=/".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct Drive_mapping {
  int drive;  // 0 for A:
  std::string root;
};

struct Drive_table {
  std::vector<Drive_mapping> mappings;
  std::vector<std::string> malformed;  // entries that were ignored, as written
};

Drive_table parse_drive_table(std::string_view text);

// Reads the table from QUORVEX_DRIVES, telling standard error of every
// malformed entry.
Drive_table drive_table_from_environment();

}  // namespace dos
