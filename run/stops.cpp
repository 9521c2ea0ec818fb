#include "run/stops.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <string>
#include <vector>
#include <string_view>

#include "platform/host_process.h"
#include "platform/printable_name.h"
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
    {Stop::temp_not_claimed, 3, false, Cleanup::root, nullptr, {"Unable to claim TEMP.TMP in %s\n"}},
    {Stop::not_rewritable, 3, false, Cleanup::none, nullptr, {"quorvex: cannot %s\n"}},
    {Stop::out_of_memory, 3, false, Cleanup::none, nullptr, {"Not enough memory\n"}},
    {Stop::no_files, 6, false, Cleanup::none, nullptr, {"\nNo Files were found. Please check your\n", "specified directory.\n"}},
};

// Row i is the row of the i-th stop: one missing or out of place does not
// compile.
constexpr bool in_stop_order() {
  for (std::size_t i = 0; i < std::size(stop_table); ++i) {
    if (stop_table[i].which != static_cast<Stop>(i)) return false;
  }
  return true;
}
static_assert(std::size(stop_table) == stop_count && in_stop_order(), "every stop has its row, in enum order");

const Stop_row& row_of(Stop which) { return stop_table[static_cast<std::size_t>(which)]; }

void say(dos::Console& con, const Stop_row& row, std::string_view text) {
  row.on_stdout ? con.stop_out(text) : con.err(text);
}

// The row's "Error Code" line, formed without allocating: a run that ran
// out of memory ends with one too.
void say_code(dos::Console& con, const Stop_row& row) {
  constexpr std::string_view lead = "Error Code ";
  char line[lead.size() + 12];
  char* end = std::to_chars(std::copy(lead.begin(), lead.end(), line), line + sizeof line - 1, row.code).ptr;
  *end++ = '\n';
  say(con, row, std::string_view(line, static_cast<std::size_t>(end - line)));
}

// The end of a row that takes no argument and does not unwind, printed
// as stop() prints it; returns its code.  It allocates nothing beyond
// its hints.
int end_without_unwinding(dos::Console& con, Stop which, const std::vector<std::string>& hints = {}) {
  const Stop_row& row = row_of(which);
  for (const char* line : row.lines) {
    if (line != nullptr) say(con, row, line);
  }
  for (const std::string& hint : hints) con.hint(hint);
  say_code(con, row);
  return row.code;
}

// The line with its argument in place of "%s" or "%c"; the argument may
// hold any byte, a NUL included.
std::string filled(std::string_view line, std::string_view arg) {
  std::string out(line);
  std::size_t at = out.find('%');
  if (at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

// Keeps the lines of a stop's text that are not empty, without the bell.
void keep_lines(std::vector<std::string>& message, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line(text.substr(at, end - at));
    std::erase(line, '\a');
    if (!line.empty()) message.push_back(std::move(line));
    at = end + 1;
  }
}

void clean_up(Job& job, Cleanup cleanup) {
  if (cleanup == Cleanup::none) return;
  if (job.sys.chdir("\\") != 0) stop(job, Stop::chdir_failed);
  if (cleanup == Cleanup::root_then_home) select_drive(job, job.olddrive);
}

// The stop, its lines showing the argument as shown and its message
// keeping it as arg.
[[noreturn]] void stop_showing(Job& job, Stop which, std::string_view arg, std::string_view shown) {
  const Stop_row& row = row_of(which);
  Stopped stopped{row.code, {}};
  if (row.perror_text != nullptr) keep_lines(stopped.message, job.con.perror(row.perror_text, job.sys.error()));
  for (const char* line : row.lines) {
    if (line == nullptr) continue;
    say(job.con, row, filled(line, shown));
    keep_lines(stopped.message, filled(line, arg));
  }
  clean_up(job, row.cleanup);
  for (const std::string& hint : job.hints) job.con.hint(hint);
  say_code(job.con, row);
  throw stopped;
}

// The hint of a call on the DOS path that failed with error.
void hint_tried(Job& job, const std::string& path, int error) {
  std::string hint = "tried " + job.sys.host_form(path).value_or(dos::printable_name(path));
  if (std::optional<std::string> reason = error != 0 ? dos::host::error_text(error) : std::nullopt) hint += ": " + *reason;
  job.hints.push_back(std::move(hint));
}

}  // namespace

void stop(Job& job, Stop which, std::string_view arg) { stop_showing(job, which, arg, arg); }

void stop_on(Job& job, Stop which, const std::string& path, int error, std::string_view arg) {
  hint_tried(job, path, error);
  stop(job, which, arg);
}

void stop_on_name(Job& job, Stop which, const std::string& name, int error, const dos::Code_page& page) {
  hint_tried(job, name, error);
  stop_showing(job, which, name, job.con.stop_name(name, page));
}

void stop_reading_list(Job& job) { stop_on(job, Stop::read_failed, job.list_path, 0, job.list_arg); }

std::vector<std::string> message_of(Stop which) {
  std::vector<std::string> message;
  for (const char* line : row_of(which).lines) {
    if (line != nullptr) keep_lines(message, line);
  }
  return message;
}

int error_code(Stop which) { return row_of(which).code; }

int stop_out_of_memory(dos::Console& con) { return end_without_unwinding(con, Stop::out_of_memory); }

int warn_no_files(dos::Console& con, const std::vector<std::string>& hints) {
  return end_without_unwinding(con, Stop::no_files, hints);
}

}  // namespace quorvex
