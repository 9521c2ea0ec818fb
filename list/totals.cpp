#include "list/totals.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "list/markers.h"
#include "run/stops.h"

namespace quorvex {
namespace {

constexpr int trailer_blanks = 15;
constexpr int widest_field = 28;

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
  std::unique_ptr<dos::Stream> temp = run.sys.fopen(run.temp_path, "w+");
  if (!temp) stop(run, Stop::number_not_created);
  dos::fprintf(*temp, "%s\n", digits.c_str());
  if (bytes_total) run.con.err(".");
  close_or_stop(run, temp, "TEMP.TMP");
  temp = run.sys.fopen(run.temp_path, "r");
  if (!temp) stop(run, bytes_total ? Stop::bytes_number_unreadable : Stop::count_number_unreadable);
  return read_number_line(run, *temp);
}

// One number field as it is to be written, and what the list holds from
// the marker's colon to the field's end.
struct Field {
  std::uint64_t marker_at;  // where its marker starts
  std::uint64_t colon_end;  // just behind the marker's colon
  std::string text;         // the grouped number and its trailer
  std::string behind;       // the list's bytes from colon_end on, fewer where it ends

  std::uint64_t at() const { return colon_end + field_gap; }
  std::uint64_t end() const { return at() + text.size(); }
  bool has_room() const { return behind.find_first_of("\r\n\x1a") == std::string::npos; }
  std::string old_bytes() const { return behind.size() > field_gap ? behind.substr(field_gap) : ""; }
};

Field locate(Run& run, dos::Stream& fp, const std::string& marker, const std::string& number) {
  std::optional<std::uint64_t> curpos = find_marker(fp, marker);
  if (fp.read_error()) stop(run, Stop::read_failed, run.list_arg);
  if (!curpos) stop(run, Stop::not_set_up, run.list_arg);
  Field field{*curpos - marker.size(), *curpos, grouped(number), {}};
  field.text.append(static_cast<std::size_t>(std::max(0, trailer_length(static_cast<int>(field.text.size())))), ' ');
  field.behind = fp.read_raw(field.colon_end, field.end() - field.colon_end);
  if (fp.read_error()) stop(run, Stop::read_failed, run.list_arg);
  return field;
}

bool apart(const Field& a, const Field& b) { return a.end() <= b.marker_at || b.end() <= a.marker_at; }

void write_field(Run& run, dos::Stream& fp, const Field& field) {
  if (fp.replace(field.at(), field.text, field.old_bytes()) != 0) stop(run, Stop::write_failed, run.list_arg);
}

}  // namespace

std::string grouped(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

int trailer_length(int grouped_length) {
  return grouped_length <= widest_field - trailer_blanks ? trailer_blanks : widest_field - grouped_length;
}

void write_totals(Run& run, dos::Wide kount, std::uint64_t files) {
  const std::string bytes_number = through_temp(run, dos::ultoa(kount), true);
  std::unique_ptr<dos::Stream> fp = run.sys.fopen(run.list_path, "r+");
  if (!fp) stop(run, Stop::list_not_updatable, run.list_arg);
  const std::string count_number = through_temp(run, dos::ultoa(files), false);
  const Field bytes = locate(run, *fp, bytes_marker, bytes_number);
  const Field count = locate(run, *fp, files_marker, count_number);
  if (!apart(bytes, count) || !bytes.has_room() || !count.has_room()) stop(run, Stop::not_set_up, run.list_arg);
  // Everything is checked: the list has not been written to before here.
  write_field(run, *fp, bytes);
  write_field(run, *fp, count);
  close_or_stop(run, fp, run.list_arg);
}

}  // namespace quorvex
