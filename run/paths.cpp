#include "run/paths.h"

#include "platform/dos_path.h"
#include "job/stop.h"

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

void select_drive(Job& job, std::int16_t n) {
  if (job.sys._chdrive(n) != 0) stop(job, Stop::drive_not_selected, std::string(1, static_cast<char>(n + 64)));
}

void enter_dir(Job& job, const std::string& dir, Dir_use use) {
  if (job.sys.chdir("\\") != 0) stop(job, Stop::chdir_failed);
  if (!dir.empty() && job.sys.chdir(dir) != 0) stop(job, Stop::chdir_failed);
  // A directory to be searched that may not be listed is refused as one
  // that cannot be entered, before anything is read there.
  if (use == Dir_use::searched && job.sys.may_list(".") != 0) stop(job, Stop::chdir_failed);
}

}  // namespace quorvex
