#include "list/catalog.h"

#include <cerrno>

#include "job/stop.h"
#include "list/markers.h"
#include "platform/printable_name.h"
#include "platform/unicode.h"

namespace quorvex {
namespace {

const std::string eol = "\r\n";

// A directory as the heading names it: by the name rule, which escapes
// control characters and bytes that are no UTF-8 (its separators kept
// as typed), then each character page cannot hold as "\ooo" for each of
// its bytes, so that the heading is one line of text the list holds.
std::string heading_dir(const dos::Code_page& page, const std::string& dir) {
  std::string shown;
  for (std::size_t from = 0;;) {
    const std::size_t separator = dir.find('\\', from);
    shown += dos::printable_name(std::string_view(dir).substr(from, separator - from));
    if (separator == std::string::npos) break;
    shown += '\\';
    from = separator + 1;
  }
  std::string out;
  std::string held;
  for (std::size_t at = 0; at < shown.size();) {
    const std::size_t from = at;
    dos::unicode::next(shown, at);
    const std::string character = shown.substr(from, at - from);
    if (page.encode(character, held)) {
      out += held;
      continue;
    }
    for (const char byte : character) {
      const unsigned char b = static_cast<unsigned char>(byte);
      out += {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
              static_cast<char>('0' + (b & 7))};
    }
  }
  return out;
}

std::vector<std::string> heading(const dos::Code_page& page, const std::string& dir) {
  return {"Catalog of " + heading_dir(page, dir), "", "Name         Description",
          std::string(name_field, '-') + " " + std::string(40, '-')};
}

void put(Job& job, dos::Stream& temp, std::uint64_t& written, const std::string& bytes) {
  if (temp.replace(written, bytes, "") != 0) stop(job, Stop::write_failed, temp_name);
  written += bytes.size();
}

}  // namespace

Rows write_catalog(Job& job, const dos::Code_page& page, const std::vector<std::string>& names, dos::Stream& temp) {
  job.sys.set_code_page(page);
  const std::vector<std::string> top = heading(page, job.files_arg);
  const std::vector<std::string> bottom = {"", summary_line(bytes_marker, ""), summary_line(files_marker, "")};
  std::vector<std::string> others = top;
  others.insert(others.end(), bottom.begin(), bottom.end());
  const Rows rows = rows_for(job, page, names, others);
  std::uint64_t written = 0;
  for (const std::vector<std::string>* part : {&top, &rows.rows, &bottom}) {
    for (const std::string& line : *part) put(job, temp, written, line + eol);
  }
  return rows;
}

void place_catalog(Job& job) {
  if (job.sys.place_own(temp_name, job.temp_id, job.list_name) == 0) return;
  const int error = job.sys.error();
  if (error == dos::host::own_name_kept) {
    // The list is made; the name it also has is no file a run may take
    // over, which the run's next claim of it tells.
    job.con.err("Unable to delete TEMP.TMP\n");
    return;
  }
  if (error == dos::host::other_file) stop(job, Stop::temp_replaced);
  if (error == EEXIST) {
    // The text never became the list: nothing of it is left behind.
    [[maybe_unused]] const int removed = job.sys.remove_own(temp_name, job.temp_id);
    stop(job, Stop::list_changed, job.list_arg);
  }
  stop(job, Stop::write_failed, job.list_arg);
}

}  // namespace quorvex
