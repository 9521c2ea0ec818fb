#include "run/hints.h"

#include <optional>
#include <string>

#include "platform/host_filesystem.h"
#include "platform/host_process.h"
#include "platform/printable_name.h"

namespace quorvex {
namespace {

// Counts drives from 0 for A, so 2 gives "C:".
std::string drive_name(int drive) { return std::string(1, static_cast<char>('A' + drive)) + ":"; }

// The text in single quotes, built by appending: GCC 12 at -O3 takes a
// literal put before a temporary string for an overlapping copy.
std::string quoted(std::string_view text) {
  std::string q = "'";
  q += text;
  q += '\'';
  return q;
}

// For a path that reached no drive: where drives are all there is, it
// needs a letter; where a path without one is a host path, only an empty
// one, or a relative one while the working directory cannot be told,
// gets here.
std::string no_letter(const Job& job, std::string_view typed) {
  if (!job.sys.has_host_drive()) return quoted(typed) + " has no drive letter: a path starts with one, as in C:\\...";
  if (typed.empty()) return "an empty path names nothing: give a host path, or one with a drive letter as in C:\\...";
  return quoted(typed) + " is relative to the working directory, which cannot be told: give an absolute path";
}

}  // namespace

void hint_drives(Job& job, char letter, std::string_view typed) {
  if (letter == '\0') {
    job.hints.push_back(no_letter(job, typed));
  } else {
    job.hints.push_back("there is no drive " + std::string(1, letter) + ":");
  }
  std::string in_force;
  for (const dos::Drive_mapping& m : job.sys.present_drives()) {
    in_force += (in_force.empty() ? "" : ", ") + drive_name(m.drive) + " is " + dos::host::shown_path(m.root);
  }
  std::optional<std::string> table = dos::host::environment("QUORVEX_DRIVES");
  const std::string from = table && !table->empty() ? "QUORVEX_DRIVES" : "the default, as QUORVEX_DRIVES is not set";
  job.hints.push_back("drives (" + from + "): " + (in_force.empty() ? "none" : in_force));
  for (const dos::Drive_mapping& m : job.sys.absent_drives()) {
    job.hints.push_back("drive " + drive_name(m.drive) + " left out: its directory " + dos::host::shown_path(m.root) +
                        " does not exist");
  }
}

std::string cut_short_hint(std::uint64_t count, const std::vector<std::string>& first, const dos::Code_page& page) {
  constexpr std::size_t shown = 3;
  std::string names;
  for (std::size_t i = 0; i < first.size() && i < shown; ++i) {
    names += (i == 0 ? "" : ", ") + dos::printable_name(first[i], page);
  }
  const std::string field = " the 12-character name field";
  if (count == 1) return "1 entry runs past" + field + ": " + names;
  const std::string many = std::to_string(count) + " entries run past" + field;
  return count <= shown ? many + ": " + names : many + "; the first: " + names + " ...";
}

void hint_quoting(Job& job, std::string_view typed) {
  const std::size_t colon = typed.find(':');
  // "C:LISTSFILES.LST" gets the hint; a bare "C:" does not, nor does a path that still has a
  // separator, since its backslashes evidently were not all taken.
  if (colon == std::string_view::npos || colon + 1 == typed.size() || typed.find_first_of("\\/") != typed.npos) return;
  job.hints.push_back(quoted(typed) + " holds no '\\': if it was typed with backslashes, the shell took " +
                      "them; quote the path, as in 'C:\\LISTS\\FILES.LST'");
}

}  // namespace quorvex
