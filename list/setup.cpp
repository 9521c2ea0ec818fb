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

// The list's raw bytes, read a block at a time as they are asked for, so
// that a list of any length takes no more memory than a block.
class Raw {
 public:
  Raw(Job& job, dos::Stream& update) : job_(job), update_(update) {}

  std::string read(std::uint64_t at, std::size_t n) {
    std::string bytes = update_.read_at(at, n);
    if (update_.read_error()) stop(job_, Stop::read_failed, job_.list_arg);
    return bytes;
  }

  // Where the first of the bytes in set lies at or after from; nothing
  // when the file ends first.
  std::optional<std::uint64_t> find_first_of(std::uint64_t from, std::string_view set) {
    for (std::string block; !(block = read(from, read_block)).empty(); from += block.size()) {
      if (const std::size_t at = block.find_first_of(set); at != std::string::npos) return from + at;
    }
    return std::nullopt;
  }

  std::uint64_t size() {
    std::uint64_t size = 0;
    if (update_.file().size(size) != 0) stop(job_, Stop::read_failed, job_.list_arg);
    return size;
  }

  // Where the text ends: at its first Ctrl-Z, or with the file.
  std::uint64_t text_end() { return find_first_of(0, "\x1a").value_or(size()); }

  // The list's own line end: LF when its first line end is a lone LF,
  // else CR LF.
  std::string eol() {
    const std::optional<std::uint64_t> lf = find_first_of(0, "\n\x1a");
    if (!lf || read(*lf, 1) != "\n") return "\r\n";
    return *lf == 0 || read(*lf - 1, 1) != "\r" ? "\n" : "\r\n";
  }

 private:
  Job& job_;
  dos::Stream& update_;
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

// Whether the changes can go into the list in place: a write there that
// fails part-way puts back what it overwrote, but a kill during it would
// leave new and old text mixed, so all it may overwrite is a Ctrl-Z that
// ends the file.
bool fits_in_place(Raw& raw, const Plan& plan) {
  const std::uint64_t from = plan.inserts.front().at;
  const std::uint64_t size = raw.size();
  return from == size || (from + 1 == size && raw.read(from, 1) == "\x1a");
}

void write_in_place(Job& job, Raw& raw, dos::Stream& update, const Plan& plan) {
  const std::uint64_t from = plan.inserts.front().at;
  const std::string old = raw.read(from, raw.size() - from);  // nothing, or the Ctrl-Z
  std::string bytes;
  for (const Insert& insert : plan.inserts) bytes += insert.bytes;
  check_list_unchanged(job, update);
  if (update.replace(from, bytes + old, old) != 0) stop(job, Stop::write_failed, job.list_arg);
}

// The list's text with the inserts made, written into temp a block at a
// time.
void write_changed(Job& job, Raw& raw, dos::Stream& temp, const std::vector<Insert>& inserts) {
  std::uint64_t read = 0;
  std::uint64_t written = 0;
  const auto put = [&](std::string_view bytes) {
    if (temp.replace(written, bytes, "") != 0) stop(job, Stop::write_failed, temp_name);
    written += bytes.size();
  };
  const auto copy_to = [&](std::optional<std::uint64_t> end) {
    while (!end || read < *end) {
      const std::string block = raw.read(read, end ? std::min<std::uint64_t>(read_block, *end - read) : read_block);
      if (block.empty()) return;
      put(block);
      read += block.size();
    }
  };
  for (const Insert& insert : inserts) {
    copy_to(insert.at);
    put(insert.bytes);
  }
  copy_to(std::nullopt);
}

// A rewrite renames a new file over the list's name: it would leave the
// other links with the old text, or put a file in the place of a link.
void refuse_a_split(Job& job, const std::string& what) {
  if (job.sys.is_symlink(job.list_path)) stop(job, Stop::not_rewritable, what + ": it is a symbolic link");
  std::optional<std::uint64_t> links = job.sys.link_count(job.list_path);
  if (!links) stop(job, Stop::read_failed, job.list_arg);
  if (*links > 1) stop(job, Stop::not_rewritable, what + ": it has " + std::to_string(*links) + " links");
}

void rewrite(Job& job, Raw& raw, const Plan& plan, std::unique_ptr<dos::Stream>& list,
             std::unique_ptr<dos::Stream>& update) {
  const std::string what = std::string(plan.widens ? "widen " : "add a summary line to ") + job.list_arg;
  refuse_a_split(job, what);
  std::unique_ptr<dos::Stream> temp = reopen_temp(job, "w+", Stop::temp_not_created);
  write_changed(job, raw, *temp, plan.inserts);
  close_or_stop(job, temp, temp_name);
  // The list is checked once the new text is on disk and ready to take
  // its name, so that nothing written to it meanwhile is lost.
  const auto last_check = [&] { check_list_unchanged(job, *update); };
  // Let go of the old list, its lock included, no earlier than the host
  // needs: a run that waits for the lock must not get it while the old
  // list still has the name, or it writes totals that the rename drops.
  const auto let_go = [&] {
    list.reset();
    update.reset();
    job.list_lock.reset();
  };
  if (job.sys.replace_with_own(temp_name, job.temp_id, job.list_name, last_check, let_go) != 0) {
    const int error = job.sys.error();
    if (error == dos::host::other_file) stop(job, Stop::temp_replaced);
    if (error == dos::host::attributes_not_kept) {
      stop(job, Stop::not_rewritable, what + ": its extended attributes cannot be given to the new text");
    }
    if (error == EBUSY) stop(job, Stop::not_rewritable, "replace " + job.list_arg + ": another program has it open");
    stop(job, Stop::write_failed, job.list_arg);
  }
}

}  // namespace

Set_up set_up_list(Job& job, std::unique_ptr<dos::Stream>& list, std::unique_ptr<dos::Stream>& update) {
  Raw raw(job, *update);
  const std::string start = raw.read(0, 2);
  if (start == "\xff\xfe" || start == "\xfe\xff") stop_utf16(job);
  const Plan plan = plan_for(job, *list, raw);
  dos::fseek(*list, 0);
  if (plan.inserts.empty()) return Set_up::untouched;
  Set_up done = Set_up::in_place;
  if (fits_in_place(raw, plan)) {
    write_in_place(job, raw, *update, plan);
  } else {
    rewrite(job, raw, plan, list, update);
    done = Set_up::replaced;
  }
  for (const std::string& line : plan.told) job.con.progress(line);
  return done;
}

}  // namespace quorvex
