#include "run/paths.h"

#include "platform/dos_path.h"
#include "run/stops.h"

namespace quorvex {

Path_record split_record(std::string_view path) {
  dos::Split_path split = dos::fnsplit(path);
  if (!split.dir.empty()) split.dir.pop_back();
  return {split.drive, split.dir, split.name, split.ext};
}

std::string with_final_separator(std::string path) {
  if (path.empty() || !dos::is_separator(path.back())) path += '\\';
  return path;
}

std::int16_t drive_number(char c) {
  int code = static_cast<unsigned char>(c);
  return static_cast<std::int16_t>(c >= 'a' && c <= 'z' ? code - 96 : code - 64);
}

void select_drive(Run& run, std::int16_t n) {
  if (run.sys._chdrive(n) != 0) stop(run, Stop::drive_not_selected, std::string(1, static_cast<char>(n + 64)));
}

void enter_dir(Run& run, const std::string& dir, Dir_use use) {
  if (run.sys.chdir("\\") != 0) stop(run, Stop::chdir_failed);
  if (!dir.empty() && run.sys.chdir(dir) != 0) stop(run, Stop::chdir_failed);
  // A directory to be searched that may not be listed is refused as one
  // that cannot be entered, before anything is read there.
  if (use == Dir_use::searched && run.sys.may_list(".") != 0) stop(run, Stop::chdir_failed);
}

}  // namespace quorvex
