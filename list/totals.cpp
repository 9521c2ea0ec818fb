#include "list/totals.h"

#include <memory>

#include "list/fields.h"
#include "list/markers.h"
#include "run/guards.h"

namespace quorvex {
namespace {

// A number line read back: the characters before its line end.  One that
// cannot be read, or holds no digit, is not the number written.
std::string read_number_line(Run& run, dos::Stream& temp) {
  std::string line;
  for (int c = dos::fgetc(temp); c != '\n' && c != dos::Stream::eof_char; c = dos::fgetc(temp)) {
    line += static_cast<char>(c);
  }
  if (temp.read_error() || line.find_first_of("0123456789") == std::string::npos) stop(run, Stop::temp_read_failed);
  return line;
}

// Writes the number line of digits to a new "TEMP.TMP" and reads it back.
std::string through_temp(Run& run, const std::string& digits, bool bytes_total) {
  std::unique_ptr<dos::Stream> temp = reopen_temp(run, "w+", Stop::number_not_created);
  dos::fprintf(*temp, "%s\n", digits.c_str());
  if (bytes_total) run.con.err(".");
  close_or_stop(run, temp, "TEMP.TMP");
  temp = reopen_temp(run, "r", bytes_total ? Stop::bytes_number_unreadable : Stop::count_number_unreadable);
  return read_number_line(run, *temp);
}

void write_field(Run& run, dos::Stream& fp, const Field& field) {
  if (fp.replace(field.at(), field.text, field.old_bytes()) != 0) stop(run, Stop::write_failed, run.list_arg);
}

}  // namespace

void write_totals(Run& run, dos::Wide kount, std::uint64_t files) {
  const std::string bytes_number = through_temp(run, dos::ultoa(kount), true);
  std::unique_ptr<dos::Stream> fp = run.sys.fopen(run.list_path, "r+");
  if (!fp) stop(run, Stop::list_not_updatable, run.list_arg);
  const std::string count_number = through_temp(run, dos::ultoa(files), false);
  const Field bytes = locate(run, *fp, bytes_marker, bytes_number);
  const Field count = locate(run, *fp, files_marker, count_number);
  need_room(run, bytes, count);
  // Everything is checked: the list has not been written to before here.
  check_list_unchanged(run, *fp);
  write_field(run, *fp, bytes);
  write_field(run, *fp, count);
  close_or_stop(run, fp, run.list_arg);
}

}  // namespace quorvex
