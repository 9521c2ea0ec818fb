/*
 * Compares the run's totals with the text in the list's two number fields and reports each as
 * progress, leaving the list as it is. Both fields are located and checked for room first, then
 * each is told and its held text returned to the caller. The query for what would block an update
 * is separate and needs the job's paths, list state and TEMP.TMP id filled in beforehand.
 */
#include "list/check.h"

#include <string_view>
#include <utility>

#include "list/fields.h"
#include "list/markers.h"
#include "job/stop.h"
#include "platform/printable_name.h"

namespace quorvex {
namespace {

constexpr std::size_t widest_field = 28;

std::string trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  // For "  1,234   " first is 2 and the last non-blank is 6, so 5 characters are kept.
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// What the list shows in the field: its bytes up to the widest field a
// run writes, or to the line end before that.
std::string shown(Job& job, dos::Stream& list, const Field& field) {
  std::string bytes = list.read_at(field.at(), widest_field);
  if (list.read_error()) stop_reading_list(job);
  // Without a line end or Ctrl-Z the search gives npos, and substr keeps all the bytes read.
  return trimmed(bytes.substr(0, bytes.find_first_of("\r\n\x1a")));
}

// Tells the field's line; returns what the field shows now, and whether
// the total is current.
std::pair<std::string, bool> tell(Job& job, dos::Stream& list, const std::string& marker, const Field& field) {
  const std::string now = trimmed(field.text);
  // This decides on the bytes a run would overwrite; held serves only for display and the result.
  const bool current = trimmed(field.old_bytes()) == now;
  const std::string held = shown(job, list, field);
  const std::string shown_held = dos::printable_name(held, job.sys.code_page());
  job.con.progress(marker + "  " + now + (current ? " (current)" : " (list holds: " + shown_held + ")") + "\n");
  return {held, current};
}

}  // namespace

std::optional<std::string> update_blocker(Job& job) {
  if (job.sys.may_write(job.list_path) != 0) return "cannot write " + job.list_arg;
  if (job.sys.may_write(job.list_dir) != 0) return "cannot create " + job.sys.shown_form(job.temp_path);
  if (job.sys.may_claim_own(temp_name) != 0) return job.sys.shown_form(job.temp_path) + " is not a plain file of yours";
  // Equal ids mean both names reach one file, as a hard link can.
  if (job.temp_id == job.list_state.id) return job.sys.shown_form(job.temp_path) + " is the list itself";
  return std::nullopt;
}

Check_result check_totals(Job& job, dos::Stream& list, dos::Wide kount, std::uint64_t files) {
  const Field bytes = locate(job, list, bytes_marker, dos::ultoa(kount));
  const Field count = locate(job, list, files_marker, dos::ultoa(files));
  need_room(job, bytes, count);
  // Both lines are told before the results are combined, so a stale first total never hides the
  // second.
  const auto [bytes_held, bytes_current] = tell(job, list, bytes_marker, bytes);
  const auto [files_held, files_current] = tell(job, list, files_marker, count);
  return {bytes_current && files_current, bytes_held, files_held};
}

}  // namespace quorvex
