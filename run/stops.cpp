#include "run/stops.h"

#include <array>
#include <string>

#include "run/paths.h"

namespace quorvex {
namespace {

enum class Cleanup { none, root, root_then_home };

struct Stop_row {
  Stop which;
  int code;
  bool on_stdout;
  Cleanup cleanup;
  const char* perror_text;          // a perror line of this text comes first
  std::array<const char*, 2> lines;  // "%s" or "%c" in a line takes the argument
};

constexpr Stop_row stop_table[] = {
    {Stop::usage, 0, true, Cleanup::none, nullptr, {"Syntax is:  %s [PATH FILE] [PATH TO FILES]\n"}},
    {Stop::drive_not_selected, 1, false, Cleanup::none, nullptr, {"Error changing to drive %c:\n"}},
    {Stop::chdir_failed, 2, false, Cleanup::none, "chdir()", {}},
    {Stop::list_unreadable, 3, false, Cleanup::root, nullptr, {}},
    {Stop::temp_not_created, 3, false, Cleanup::root, nullptr, {}},
    {Stop::not_set_up, 4, false, Cleanup::root_then_home, nullptr, {"\a\nPlease run KALDERN on file %s first.\n"}},
    {Stop::sizes_unreadable, 5, false, Cleanup::none, nullptr, {}},
    {Stop::number_not_created, 3, false, Cleanup::none, nullptr, {}},
    {Stop::bytes_number_unreadable, 5, false, Cleanup::none, nullptr, {"Unable to open TEMPORARY file\n", "Aborting program\n"}},
    {Stop::list_not_updatable, 3, false, Cleanup::none, nullptr, {"Unable to open file %s\n", "Aborting program\n"}},
    {Stop::count_number_unreadable, 3, false, Cleanup::none, nullptr, {}},
    {Stop::write_failed, 3, false, Cleanup::none, nullptr, {"Unable to write file %s\n"}},
    {Stop::read_failed, 3, false, Cleanup::none, nullptr, {"Unable to read file %s\n"}},
    {Stop::temp_read_failed, 5, false, Cleanup::none, nullptr, {"Unable to read file TEMP.TMP\n"}},
    {Stop::list_changed, 3, false, Cleanup::none, nullptr, {"File %s changed during the run\n"}},
    {Stop::temp_replaced, 5, false, Cleanup::none, nullptr, {}},
};

const Stop_row& row_of(Stop which) {
  for (const Stop_row& row : stop_table) {
    if (row.which == which) return row;
  }
  return stop_table[0];
}

// The line with its argument in place of "%s" or "%c"; the argument may
// hold any byte, a NUL included.
std::string filled(std::string_view line, std::string_view arg) {
  std::string out(line);
  std::size_t at = out.find('%');
  if (at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

void clean_up(Job& job, Cleanup cleanup) {
  if (cleanup == Cleanup::none) return;
  if (job.sys.chdir("\\") != 0) stop(job, Stop::chdir_failed);
  if (cleanup == Cleanup::root_then_home) select_drive(job, job.olddrive);
}

}  // namespace

void stop(Job& job, Stop which, std::string_view arg) {
  const Stop_row& row = row_of(which);
  if (row.perror_text != nullptr) job.con.perror(row.perror_text, job.sys.error());
  for (const char* line : row.lines) {
    if (line == nullptr) continue;
    std::string text = filled(line, arg);
    row.on_stdout ? job.con.out(text) : job.con.err(text);
  }
  clean_up(job, row.cleanup);
  std::string code = "Error Code " + std::to_string(row.code) + "\n";
  row.on_stdout ? job.con.out(code) : job.con.err(code);
  throw Stopped{row.code};
}

int stop_out_of_memory(dos::Console& con) {
  con.err("Not enough memory\n");
  con.err("Error Code 3\n");
  return 3;
}

int warn_no_files(dos::Console& con) {
  con.err("\nNo Files were found. Please check your\n");
  con.err("specified directory.\n");
  con.err("Error Code 6\n");
  return 6;
}

}  // namespace quorvex
