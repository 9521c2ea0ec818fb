#include "list/totals.h"

#include "list/markers.h"
#include "platform/number_text.h"
#include "run/stops.h"

namespace quorvex {
namespace {

constexpr int trailer_blanks = 15;
constexpr int widest_field = 28;

std::unique_ptr<dos::Stream> write_number_line(Run& run, std::uint64_t value) {
  std::unique_ptr<dos::Stream> temp = run.sys.fopen(run.temp_path, "w+");
  if (!temp) stop(run, Stop::number_not_created);
  dos::fprintf(*temp, "%s\n", dos::ultoa(value).c_str());
  return temp;
}

// The number of characters before the number line's line end.  A line
// that cannot be read, or holds no digit, is not the number written.
int count_to_line_end(Run& run, dos::Stream& temp) {
  int numread = 0;
  bool digit = false;
  for (int c = dos::fgetc(temp); c != '\n' && c != dos::Stream::eof_char; c = dos::fgetc(temp)) {
    ++numread;
    digit = digit || (c >= '0' && c <= '9');
  }
  if (temp.read_error() || !digit) stop(run, Stop::temp_read_failed);
  return numread;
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

int put_grouped(dos::Stream& temp, dos::Stream& fp, int numread) {
  int check = 0;
  int check2 = numread;
  int done = numread % 3 == 0 ? 3 : numread % 3;
  int written = 0;
  auto copy = [&](int n) {
    for (int i = 0; i < n && check < check2; ++i, ++check, ++written) dos::fprintf(fp, "%c", dos::fgetc(temp));
  };
  auto comma = [&] {
    dos::fprintf(fp, "%c", ',');
    ++written;
  };
  copy(done);
  if (numread > 3) comma();
  while (check < check2) {
    copy(3);
    if (check < check2) comma();
  }
  return written;
}

void write_total(Run& run, std::uint64_t value, const std::string& marker, std::unique_ptr<dos::Stream>& fp) {
  const bool bytes_total = fp == nullptr;
  std::unique_ptr<dos::Stream> temp = write_number_line(run, value);
  if (bytes_total) run.con.err(".");
  close_or_stop(run, temp, "TEMP.TMP");
  temp = run.sys.fopen(run.temp_path, "r");
  if (!temp) stop(run, bytes_total ? Stop::bytes_number_unreadable : Stop::count_number_unreadable);
  if (bytes_total) {
    fp = run.sys.fopen(run.list_path, "r+");
    if (!fp) stop(run, Stop::list_not_updatable, run.list_arg);
  }
  // The marker search seeks to the start, which writes out the bytes total
  // put in place before; a write that fails there is a write failure, not
  // a list without its marker.
  if (fp->flush() != 0) stop(run, Stop::write_failed, run.list_arg);
  std::optional<std::uint64_t> curpos = find_marker(*fp, marker);
  if (fp->read_error()) stop(run, Stop::read_failed, run.list_arg);
  if (!curpos) stop(run, Stop::not_set_up, run.list_arg);
  int numread = count_to_line_end(run, *temp);
  dos::fseek(*temp, 0);
  dos::fseek(*fp, *curpos + field_gap);
  int grouped = put_grouped(*temp, *fp, numread);
  for (int i = 0; i < trailer_length(grouped); ++i) dos::fputc(' ', *fp);
}

}  // namespace quorvex
