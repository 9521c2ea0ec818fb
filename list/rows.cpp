/*
 * Sorts file names into those that can stand as rows of a list and those left out with a reason.
 * Names are first screened on their own, then encoded and measured, and the survivors are searched
 * for on disk together with the lines the list already has. What remains is sorted by encoded
 * bytes and padded.
 */
#include "list/rows.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <string_view>

#include "job/stop.h"
#include "platform/unicode.h"

namespace quorvex {
namespace {

struct Candidate {
  std::string name;   // the host name
  std::string field;  // the name as the list holds it
};

// The first test that hits gives the reason, so a TAB is reported as such and not as a control
// character.
std::optional<std::string> refused_by_name(const std::string& name) {
  if (!dos::unicode::valid_utf8(name)) return "holds a byte that is no UTF-8";
  if (name.find_first_of(" \t") != std::string::npos) return "holds a blank or a TAB";
  // Without the cast, a signed char would make the bytes of non-ASCII UTF-8 negative and so below
  // 0x20.
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return "holds a control character";
  }
  if (name.find_first_of("*?") != std::string::npos) return "holds * or ?";
  if (name.find_first_of("\\/:") != std::string::npos) return "holds \\, / or :";
  return std::nullopt;
}

// The name the scan reads from the first 12 characters of a line: the
// field without trailing blanks.
std::string entry_of(const dos::Code_page& page, const std::string& line) {
  std::string field = line.substr(0, page.bytes_of_chars(line, name_field));
  // For a field of blanks only, npos + 1 wraps to 0 and the entry becomes empty, which found_by
  // answers with nothing.
  field.erase(field.find_last_not_of(' ') + 1);
  return field;
}

// What the search of an entry finds; nothing for an entry that names
// nothing.
std::vector<std::string> found_by(Job& job, const std::string& entry) {
  std::vector<std::string> names;
  if (entry.empty() || job.sys.look_up(entry, names) == 0) return names;
  if (job.sys.error() != ENOENT) stop_on(job, Stop::read_failed, ".", job.sys.error(), job.files_arg);
  return {};
}

// Drops the candidates whose row finds another file, or that another
// line finds, until none is left to drop: a row gone finds nothing more.
void drop_found_elsewhere(Job& job, const std::vector<std::string>& lines, std::vector<Candidate>& rows,
                          std::vector<Left_out>& left_out) {
  // Reasons are gathered from all rows before one is erased, so two rows that find each other's
  // file both go. The round that drops nothing is the last.
  for (bool dropped = true; dropped;) {
    dropped = false;
    std::map<std::string, std::string> why;
    const auto others = [&](const std::string& entry, const std::string* own) {
      for (const std::string& found : found_by(job, entry)) {
        // emplace keeps the first reason noted for a file.
        if (own == nullptr || found != *own) why.emplace(found, "another line of the list would find it");
      }
    };
    for (const std::string& line : lines) others(entry_of(job.sys.code_page(), line), nullptr);
    for (const Candidate& row : rows) {
      const std::vector<std::string> found = found_by(job, row.field);
      // A row that finds nothing, or its own file and a second one, fails too.
      if (found != std::vector<std::string>{row.name}) why.emplace(row.name, "its row would find another file");
      others(row.field, &row.name);
    }
    std::erase_if(rows, [&](const Candidate& row) {
      const auto it = why.find(row.name);
      if (it == why.end()) return false;
      left_out.push_back({row.name, it->second});
      dropped = true;
      return true;
    });
  }
}

}  // namespace

Rows rows_for(Job& job, const dos::Code_page& page, const std::vector<std::string>& names,
              const std::vector<std::string>& lines) {
  Rows out;
  std::vector<Candidate> rows;
  for (const std::string& name : names) {
    if (std::optional<std::string> why = refused_by_name(name)) {
      out.left_out.push_back({name, *why});
      continue;
    }
    std::string field;
    // Composing first lets a letter and its combining accent count as one character.
    if (!page.encode(dos::unicode::nfc(name), field)) {
      out.left_out.push_back({name, "outside code page " + std::string(page.name())});
    } else if (page.bytes_of_chars(field, name_field) < field.size()) {
      out.left_out.push_back({name, "longer than 12 characters"});
    } else {
      rows.push_back({name, field});
    }
  }
  drop_found_elsewhere(job, lines, rows, out.left_out);
  std::sort(rows.begin(), rows.end(), [](const Candidate& a, const Candidate& b) { return a.field < b.field; });
  // Sorted only now, since the search above adds to left_out as well.
  std::sort(out.left_out.begin(), out.left_out.end(),
            [](const Left_out& a, const Left_out& b) { return a.name < b.name; });
  for (const Candidate& row : rows) {
    std::size_t chars = 0;
    for (std::size_t at = 0; at < row.field.size(); ++chars) at += page.bytes_of_chars(row.field.substr(at), 1);
    out.added.push_back(row.name);
    // Pads to 13 characters: 10 get 3 blanks, a full 12 still get one.
    out.rows.push_back(row.field + std::string(name_field - chars + 1, ' '));
  }
  return out;
}

}  // namespace quorvex
