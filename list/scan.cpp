#include "list/scan.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/number_text.h"
#include "run/stops.h"

namespace quorvex {
namespace {

constexpr int field_limit = 13;
constexpr int size_columns = 8;

// The field without its line end and trailing blanks.  The field is C
// text, so a NUL byte ends it.
std::string entry_name(std::string field) {
  field.resize(std::min(field.find('\0'), field.size()));
  if (!field.empty() && field.back() == '\n') field.pop_back();
  while (!field.empty() && field.back() == ' ') field.pop_back();
  return field;
}

bool may_name_a_file(const std::string& name) { return !name.empty() && name.find_first_of("\\/:") == std::string::npos; }

// Reads in pieces of a line's usual length rather than a character at a
// time: the rest of a line is most of the list.
void skip_line(dos::Stream& list, std::string& rest) {
  constexpr int piece_limit = 256;
  while (dos::fgets(rest, piece_limit, list) && rest.back() != '\n') {
  }
}

}  // namespace

void write_size_line(dos::Stream& sizes, std::uint64_t length) {
  std::string size = dos::ultoa(length);
  std::string line(size.size() < size_columns ? size_columns - size.size() : 0, ' ');
  line += size;
  line += '\n';
  sizes.puts(line);
}

std::uint64_t scan_entries(Run& run, dos::Stream& list, const Scan_sink& sink) {
  dos::System& sys = run.sys;
  if (sys.read_current_dir() != 0) stop(run, Stop::read_failed, run.files_arg);
  std::uint64_t files = 0;
  std::string field;
  std::string rest;
  while (!list.eof() && dos::fgets(field, field_limit, list)) {
    if (field == "\n") continue;
    bool whole_line = field.back() == '\n';
    const std::string name = entry_name(field);
    const std::uint64_t before = files;
    if (may_name_a_file(name)) {
      dos::Ffblk ffblk;
      for (int done = sys.findfirst(name, ffblk, 0); done == 0; done = sys.findnext(ffblk)) {
        sink.found(ffblk.ff_fsize);
        ++files;
      }
      if (sys.error() != ENOENT) stop(run, Stop::read_failed, name);
    }
    if (files == before && sink.missing && !name.empty() && name.find(' ') == std::string::npos) sink.missing(name);
    if (!whole_line) skip_line(list, rest);
  }
  if (list.read_error()) stop(run, Stop::read_failed, run.list_arg);
  return files;
}

std::uint64_t scan_entries(Run& run, dos::Stream& list, dos::Stream& sizes) {
  return scan_entries(run, list, Scan_sink{[&sizes](std::uint64_t length) { write_size_line(sizes, length); }, {}});
}

}  // namespace quorvex
