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
#include "list/markers.h"

namespace quorvex {
namespace {

constexpr std::size_t line_room = 60;  // marker, 2 separators and the widest number
constexpr std::size_t read_block = 1 << 20;

// Bytes that go into the list in front of the byte at offset.
struct Insert {
  std::uint64_t at;
  std::string bytes;
};

struct Plan {
  std::vector<Insert> inserts;  // in the order of their offsets
  std::vector<std::string> told;
  bool widens = false;
};

std::string whole_file(Job& job, dos::Stream& update) {
  std::string text;
  for (std::string block; (block = update.read_at(text.size(), read_block)).size() > 0;) text += block;
  if (update.read_error()) stop(job, Stop::read_failed, job.list_arg);
  return text;
}

// A summary line found: where its marker starts and where its line ends
// (at a CR, LF or Ctrl-Z, or the end of the file).
struct Marker_line {
  std::uint64_t start;
  std::uint64_t end;
};

std::optional<Marker_line> marker_line(Job& job, dos::Stream& list, const std::string& marker, std::string_view text) {
  std::optional<std::uint64_t> behind = find_marker(list, marker);
  if (list.read_error()) stop(job, Stop::read_failed, job.list_arg);
  if (!behind) return std::nullopt;
  std::size_t end = std::min(text.find_first_of("\r\n\x1a", *behind), text.size());
  return Marker_line{*behind - marker.size(), end};
}

// Just behind the line end of a line that ends at end, with the line end
// it still needs when it has none (a Ctrl-Z or the end of the file).
std::pair<std::uint64_t, bool> after_line(std::string_view text, std::uint64_t end) {
  if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return {end + 2, false};
  if (end < text.size() && (text[end] == '\n' || text[end] == '\r')) return {end + 1, false};
  return {end, true};
}

std::string summary_line(const std::string& marker, const std::string& eol) {
  return marker + std::string(line_room - marker.size(), ' ') + eol;
}

void widen(Plan& plan, const Marker_line& line, std::string_view text, const char* which, const std::string& list) {
  if (line.end == text.size() || line.end - line.start >= line_room) return;
  plan.inserts.push_back({line.end, std::string(line_room - (line.end - line.start), ' ')});
  plan.told.push_back(std::string("Widened the ") + which + " summary line of " + list + "\n");
  plan.widens = true;
}

Plan plan_for(Job& job, dos::Stream& list, std::string_view text) {
  const std::size_t text_end = std::min(text.find('\x1a'), text.size());
  const std::size_t first_lf = text.substr(0, text_end).find('\n');
  const std::string eol = first_lf != std::string_view::npos && (first_lf == 0 || text[first_lf - 1] != '\r') ? "\n" : "\r\n";
  const std::optional<Marker_line> bytes = marker_line(job, list, bytes_marker, text);
  const std::optional<Marker_line> files = marker_line(job, list, files_marker, text);
  Plan plan;
  if (!bytes && !files) {
    const bool open_line = text_end > 0 && text[text_end - 1] != '\n';
    plan.inserts.push_back(
        {text_end, (open_line ? eol : "") + summary_line(bytes_marker, eol) + summary_line(files_marker, eol)});
    plan.told.push_back("Added the summary lines to " + job.list_arg + "\n");
    return plan;
  }
  if (bytes) widen(plan, *bytes, text, "bytes", job.list_arg);
  if (files) widen(plan, *files, text, "files", job.list_arg);
  if (!bytes || !files) {
    const Marker_line& present = bytes ? *bytes : *files;
    const auto [at, needs_eol] = after_line(text, present.end);
    plan.inserts.push_back({at, (needs_eol ? eol : "") + summary_line(bytes ? files_marker : bytes_marker, eol)});
    plan.told.insert(plan.told.begin(), std::string("Added the ") + (bytes ? "files" : "bytes") + " summary line to " +
                                            job.list_arg + "\n");
  }
  std::stable_sort(plan.inserts.begin(), plan.inserts.end(),
                   [](const Insert& a, const Insert& b) { return a.at < b.at; });
  return plan;
}

// The text from offset from on with the inserts made.
std::string changed_from(std::string_view text, std::uint64_t from, const std::vector<Insert>& inserts) {
  std::string out;
  std::uint64_t at = from;
  for (const Insert& insert : inserts) {
    out.append(text.substr(at, insert.at - at));
    out += insert.bytes;
    at = insert.at;
  }
  out.append(text.substr(at));
  return out;
}

// A rewrite renames a new file over the list's name: it would leave the
// other links with the old text, or put a file in the place of a link.
void refuse_a_split(Job& job, const Plan& plan) {
  const std::string what = std::string(plan.widens ? "widen " : "add a summary line to ") + job.list_arg;
  if (job.sys.is_symlink(job.list_path)) stop(job, Stop::not_rewritable, what + ": it is a symbolic link");
  std::optional<std::uint64_t> links = job.sys.link_count(job.list_path);
  if (!links) stop(job, Stop::read_failed, job.list_arg);
  if (*links > 1) stop(job, Stop::not_rewritable, what + ": it has " + std::to_string(*links) + " links");
}

void rewrite(Job& job, const std::string& text, std::unique_ptr<dos::Stream>& list,
             std::unique_ptr<dos::Stream>& update) {
  std::unique_ptr<dos::Stream> temp = reopen_temp(job, "w+", Stop::temp_not_created);
  if (temp->replace(0, text, "") != 0) stop(job, Stop::write_failed, "TEMP.TMP");
  close_or_stop(job, temp, "TEMP.TMP");
  check_list_unchanged(job, *update);
  // Let go of the old list, its lock included, no earlier than the host
  // needs: a run that waits for the lock must not get it while the old
  // list still has the name, or it writes totals that the rename drops.
  const auto let_go = [&] {
    list.reset();
    update.reset();
    job.list_lock.reset();
  };
  if (job.sys.replace_with_own(temp_name, job.temp_id, job.list_name, let_go) != 0) {
    if (job.sys.error() == dos::host::other_file) stop(job, Stop::temp_replaced);
    if (job.sys.error() == EBUSY) stop(job, Stop::not_rewritable, "replace " + job.list_arg + ": another program has it open");
    stop(job, Stop::write_failed, job.list_arg);
  }
}

}  // namespace

Set_up set_up_list(Job& job, std::unique_ptr<dos::Stream>& list, std::unique_ptr<dos::Stream>& update) {
  const std::string text = whole_file(job, *update);
  if (text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff")) stop_utf16(job);
  const Plan plan = plan_for(job, *list, text);
  dos::fseek(*list, 0);
  if (plan.inserts.empty()) return Set_up::untouched;
  const std::uint64_t text_end = std::min(text.find('\x1a'), text.size());
  const std::uint64_t from = plan.inserts.front().at;
  Set_up done = Set_up::in_place;
  if (from >= text_end) {
    check_list_unchanged(job, *update);
    if (update->replace(from, changed_from(text, from, plan.inserts), text.substr(from)) != 0) {
      stop(job, Stop::write_failed, job.list_arg);
    }
  } else {
    refuse_a_split(job, plan);
    rewrite(job, changed_from(text, 0, plan.inserts), list, update);
    done = Set_up::replaced;
  }
  for (const std::string& line : plan.told) job.con.progress(line);
  return done;
}

}  // namespace quorvex
