#include "list/setup.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "job/guards.h"
#include "job/stop.h"
#include "list/edit.h"
#include "list/markers.h"

namespace quorvex {
namespace {

struct Plan {
  std::vector<Insert> inserts;  // in the order of their offsets
  std::vector<std::string> told;
  bool widens = false;
};

// A summary line found: where its marker starts and ends.
struct Marker_line {
  std::uint64_t start;
  std::uint64_t behind;
};

std::optional<Marker_line> marker_line(Job& job, dos::Stream& list, const std::string& marker) {
  std::optional<std::uint64_t> behind = find_marker(list, marker);
  if (list.read_error()) stop(job, Stop::read_failed, job.list_arg);
  if (!behind) return std::nullopt;
  return Marker_line{*behind - marker.size(), *behind};
}

// Where a line that starts before from ends for the marker search, which
// takes only a LF (alone or after a CR) for a line end: just behind it,
// or else at a Ctrl-Z or the end of the file, with the line end the line
// still needs.
std::pair<std::uint64_t, bool> after_line(Raw& raw, std::uint64_t from) {
  const std::optional<std::uint64_t> end = raw.find_first_of(from, "\n\x1a");
  if (!end) return {raw.size(), true};
  if (raw.read(*end, 1) == "\n") return {*end + 1, false};
  return {*end, true};
}

// A marker line ends, for the room of its number, at a CR, LF or Ctrl-Z;
// one that ends with the file has room already.
void widen(Plan& plan, Raw& raw, const Marker_line& line, const char* which, const std::string& list) {
  const std::string start = raw.read(line.start, line_room);
  const std::size_t end = start.find_first_of("\r\n\x1a");
  if (end == std::string::npos) return;
  plan.inserts.push_back({line.start + end, std::string(line_room - end, ' ')});
  plan.told.push_back(std::string("Widened the ") + which + " summary line of " + list + "\n");
  plan.widens = true;
}

Plan plan_for(Job& job, dos::Stream& list, Raw& raw) {
  const std::optional<Marker_line> bytes = marker_line(job, list, bytes_marker);
  const std::optional<Marker_line> files = marker_line(job, list, files_marker);
  Plan plan;
  if (!bytes && !files) {
    const std::uint64_t text_end = raw.text_end();
    const std::string eol = raw.eol();
    const bool open_line = text_end > 0 && raw.read(text_end - 1, 1) != "\n";
    plan.inserts.push_back(
        {text_end, (open_line ? eol : "") + summary_line(bytes_marker, eol) + summary_line(files_marker, eol)});
    plan.told.push_back("Added the summary lines to " + job.list_arg + "\n");
    return plan;
  }
  if (bytes) widen(plan, raw, *bytes, "bytes", job.list_arg);
  if (files) widen(plan, raw, *files, "files", job.list_arg);
  if (!bytes || !files) {
    const Marker_line& present = bytes ? *bytes : *files;
    const auto [at, needs_eol] = after_line(raw, present.behind);
    const std::string eol = raw.eol();
    plan.inserts.push_back({at, (needs_eol ? eol : "") + summary_line(bytes ? files_marker : bytes_marker, eol)});
    plan.told.insert(plan.told.begin(), std::string("Added the ") + (bytes ? "files" : "bytes") + " summary line to " +
                                            job.list_arg + "\n");
  }
  std::stable_sort(plan.inserts.begin(), plan.inserts.end(),
                   [](const Insert& a, const Insert& b) { return a.at < b.at; });
  return plan;
}

}  // namespace

Set_up set_up_list(Job& job, std::unique_ptr<dos::Stream>& list, std::unique_ptr<dos::Stream>& update) {
  Raw raw(job, *update);
  const std::string start = raw.read(0, 2);
  if (start == "\xff\xfe" || start == "\xfe\xff") stop_utf16(job);
  const Plan plan = plan_for(job, *list, raw);
  dos::fseek(*list, 0);
  if (plan.inserts.empty()) return Set_up::untouched;
  const std::string what = std::string(plan.widens ? "widen " : "add a summary line to ") + job.list_arg;
  const Set_up done = insert_into(job, raw, list, update, plan.inserts, what);
  for (const std::string& line : plan.told) job.con.progress(line);
  return done;
}

}  // namespace quorvex
