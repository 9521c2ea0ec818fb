// The two path arguments taken apart, drive letters as drive numbers, and
// the two moves between drives and directories.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "job/job.h"

namespace quorvex {

// One argument split as fnsplit does it, with the directory's final
// separator removed: "\LISTS\" becomes "\LISTS", and "\" becomes "".
struct Path_record {
  std::string drive;
  std::string dir;
  std::string file;
  std::string ext;
};

Path_record split_record(std::string_view path);

// The files directory with a final separator, so that it splits whole as
// a directory.
std::string with_final_separator(std::string path);

// 1 for "A" or "a"; any other character gives its code minus 64, so a
// missing letter (code 0) gives -64.
std::int16_t drive_number(char c);

// Makes drive n (1 for A:) current, or stops with code 1.  typed is the
// path the drive was taken from, for the hints; the stop names the
// letter, and nothing for a path without one.
void select_drive(Job& job, std::int16_t n, std::string_view typed = {});

// What the run does in a directory it enters: open and create files
// there by their names only, or search it as well, which lists it.
enum class Dir_use { by_name, searched };

// The directory a record names as one path from its drive's root, which
// is where enter_dir starts from.
std::string root_path_of(const Path_record& record);

// Enters dir, of the path typed, from the root of the current drive, or
// stops with code 2, also when the directory is to be searched but may
// not be listed.  An empty dir stays at the root.
void enter_dir(Job& job, const std::string& dir, Dir_use use, std::string_view typed);

}  // namespace quorvex
