#include "list/add.h"

#include <algorithm>
#include <string>

#include "job/stop.h"
#include "list/markers.h"

namespace quorvex {
namespace {

std::uint64_t marker_start(Job& job, dos::Stream& list, const std::string& marker) {
  const std::optional<std::uint64_t> behind = find_marker(list, marker);
  if (list.read_error()) stop(job, Stop::read_failed, job.list_arg);
  if (!behind) stop_not_set_up(job, "the list has no line '" + marker + "'");
  return *behind - marker.size();
}

// Where the line that holds offset at starts.
std::uint64_t line_start(Raw& raw, std::uint64_t at) {
  while (at > 0) {
    const std::uint64_t from = at > read_block ? at - read_block : 0;
    const std::string block = raw.read(from, static_cast<std::size_t>(at - from));
    if (const std::size_t lf = block.rfind('\n'); lf != std::string::npos) return from + lf + 1;
    at = from;
  }
  return 0;
}

// In front of the blank line before the first summary marker's line, or
// of that line when the one before it holds text.
std::uint64_t before_the_summary(Job& job, Raw& raw, dos::Stream& list) {
  const std::uint64_t first = std::min(marker_start(job, list, bytes_marker), marker_start(job, list, files_marker));
  const std::uint64_t start = line_start(raw, first);
  if (start == 0) return start;
  const std::uint64_t previous = line_start(raw, start - 1);
  const std::string line = raw.read(previous, static_cast<std::size_t>(start - previous));
  return line == "\n" || line == "\r\n" ? previous : start;
}

// Whether a rule line, one that begins with a name field of dashes,
// starts at or after the line start at.
bool rule_line_from(Raw& raw, std::uint64_t at) {
  const std::string rule(name_field, '-');
  for (std::optional<std::uint64_t> line = at; line;) {
    if (raw.read(*line, rule.size()) == rule) return true;
    const std::optional<std::uint64_t> lf = raw.find_first_of(*line, "\n");
    line = lf ? std::optional(*lf + 1) : std::nullopt;
  }
  return false;
}

}  // namespace

void need_summary_lines(Job& job, dos::Stream& list) {
  marker_start(job, list, bytes_marker);
  marker_start(job, list, files_marker);
  dos::fseek(list, 0);
}

Set_up add_rows(Job& job, std::unique_ptr<dos::Stream>& list, std::unique_ptr<dos::Stream>& update, const Rows& rows,
                std::optional<std::uint64_t> after) {
  if (rows.rows.empty()) return Set_up::untouched;
  Raw raw(job, *update);
  // A heading line can name a file too; rows never go above the rule
  // line under the heading.
  if (after && rule_line_from(raw, *after)) after.reset();
  const std::uint64_t at = after ? *after : before_the_summary(job, raw, *list);
  dos::fseek(*list, 0);
  const std::string eol = raw.eol();
  // A matched last line that ends with the file, or at a Ctrl-Z, is
  // ended first.
  std::string bytes = at > 0 && raw.read(at - 1, 1) != "\n" ? eol : "";
  for (const std::string& row : rows.rows) bytes += row + eol;
  const Set_up done = insert_into(job, raw, list, update, {{at, bytes}}, "add rows to " + job.list_arg);
  const std::size_t n = rows.rows.size();
  job.con.progress("Added " + std::to_string(n) + (n == 1 ? " row to " : " rows to ") + job.list_arg + "\n");
  return done;
}

}  // namespace quorvex
