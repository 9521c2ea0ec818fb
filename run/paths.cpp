/*
 * Takes path arguments apart and moves the run to their drives and directories. The current drive
 * and directory live in job.sys, so select_drive must come before enter_dir, which starts from the
 * current drive's root. A failed move ends in a stop and does not return.
 */
#include "run/paths.h"

#include "platform/dos_path.h"
#include "job/stop.h"
#include "run/hints.h"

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
  // The cast keeps a byte above 127 from turning negative. 'c' gives 99 - 96 = 3, as 'C' gives 67
  // - 64.
  int code = static_cast<unsigned char>(c);
  return static_cast<std::int16_t>(c >= 'a' && c <= 'z' ? code - 96 : code - 64);
}

void select_drive(Job& job, std::int16_t n, std::string_view typed) {
  if (job.sys._chdrive(n) == 0) return;
  // Undoes drive_number: 3 gives 'C', and -64 gives 0, which marks a path without a letter.
  const char letter = static_cast<char>(n + 64);
  hint_drives(job, letter, typed);
  stop(job, Stop::drive_not_selected, letter == '\0' ? std::string_view() : std::string_view(&letter, 1));
}

std::string root_path_of(const Path_record& record) {
  if (!record.dir.empty() && dos::is_separator(record.dir.front())) return record.drive + record.dir;
  return record.drive + "\\" + record.dir;
}

void enter_dir(Job& job, const std::string& dir, Dir_use use, std::string_view typed) {
  if (job.sys.chdir("\\") != 0) stop_on(job, Stop::chdir_failed, "\\", job.sys.error());
  if (!dir.empty() && job.sys.chdir(dir) != 0) {
    hint_quoting(job, typed);
    stop_on(job, Stop::chdir_failed, dir, job.sys.error());
  }
  // A directory to be searched that may not be listed is refused as one
  // that cannot be entered, before anything is read there.
  if (use == Dir_use::searched && job.sys.may_list(".") != 0) stop_on(job, Stop::chdir_failed, ".", job.sys.error());
}

}  // namespace quorvex
