#include "list/totals.h"

#include <memory>

#include "list/fields.h"
#include "list/markers.h"
#include "job/guards.h"

namespace quorvex {
namespace {

// A number line read back: the characters before its line end.  One that
// cannot be read, or holds no digit, is not the number written.
std::string read_number_line(Job& job, dos::Stream& temp) {
  std::string line;
  for (int c = dos::fgetc(temp); c != '\n' && c != dos::Stream::eof_char; c = dos::fgetc(temp)) {
    line += static_cast<char>(c);
  }
  if (temp.read_error()) stop_on(job, Stop::temp_read_failed, temp_name, 0);
  if (line.find_first_of("0123456789") == std::string::npos) stop(job, Stop::temp_read_failed);
  return line;
}

// Writes the number line of digits to a new "TEMP.TMP" and reads it back.
std::string through_temp(Job& job, const std::string& digits, bool bytes_total) {
  std::unique_ptr<dos::Stream> temp = reopen_temp(job, "w+", Stop::number_not_created);
  dos::fprintf(*temp, "%s\n", digits.c_str());
  if (bytes_total) job.con.progress(".");
  close_or_stop(job, temp, "TEMP.TMP");
  temp = reopen_temp(job, "r", bytes_total ? Stop::bytes_number_unreadable : Stop::count_number_unreadable);
  return read_number_line(job, *temp);
}

void write_field(Job& job, dos::Stream& fp, const Field& field) {
  if (fp.replace(field.at(), field.text, field.old_bytes()) != 0) stop_on(job, Stop::write_failed, job.list_path, 0, job.list_arg);
}

}  // namespace

void write_totals(Job& job, std::unique_ptr<dos::Stream>& fp, dos::Wide kount, std::uint64_t files) {
  const std::string bytes_number = through_temp(job, dos::ultoa(kount), true);
  const std::string count_number = through_temp(job, dos::ultoa(files), false);
  const Field bytes = locate(job, *fp, bytes_marker, bytes_number);
  const Field count = locate(job, *fp, files_marker, count_number);
  need_room(job, bytes, count);
  // Everything is checked: the list has not been written to before here.
  check_list_unchanged(job, *fp);
  write_field(job, *fp, bytes);
  write_field(job, *fp, count);
  close_or_stop(job, fp, job.list_arg);
}

}  // namespace quorvex
