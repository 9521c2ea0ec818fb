/*
 * Turns drive text into a Drive_table: parse_drive_table cuts it at ";", parse_entry checks each
 * piece that is not empty, and add merges the accepted ones so that a letter has one mapping.
 * Rejected pieces are kept as written, for drive_table_from_environment to report on the console.
 * When the variable is unset or empty and the host has drives of its own, native_drive_table
 * builds the table from their bit mask instead.
 */
#include "platform/drive_table.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/host_filesystem.h"
#include "platform/host_process.h"

namespace dos {
namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool parse_entry(std::string_view entry, Drive_mapping& out) {
  // A letter, "=" and at least one character of root: "C=" is malformed.
  if (entry.size() < 3 || !is_letter(entry[0]) || entry[1] != '=') return false;
  // "C=/x,D=/y" is two entries with the wrong separator far more often
  // than a directory whose name holds a comma.
  if (entry.find(',') != std::string_view::npos) return false;
  std::optional<std::string> root = host::table_root(entry.substr(2));
  if (!root) return false;
  // Clearing bit 0x20 makes a letter upper case: "c" is 0x63, becomes 0x43, and less "A" gives 2.
  // This holds only for the letters checked above.
  out.drive = (entry[0] & ~0x20) - 'A';
  out.root = std::move(*root);
  return true;
}

// A letter given again takes the place of its earlier entry.
void add(Drive_table& table, Drive_mapping mapping) {
  auto same = [&mapping](const Drive_mapping& m) { return m.drive == mapping.drive; };
  // A repeated letter keeps its first place in the list: "C=/a;D=/b;C=/c" leaves C with "/c" ahead
  // of D.
  auto earlier = std::find_if(table.mappings.begin(), table.mappings.end(), same);
  if (earlier == table.mappings.end()) {
    table.mappings.push_back(std::move(mapping));
    return;
  }
  if (std::find(table.repeated.begin(), table.repeated.end(), mapping.drive) == table.repeated.end()) {
    table.repeated.push_back(mapping.drive);
  }
  *earlier = std::move(mapping);
}

}  // namespace

Drive_table parse_drive_table(std::string_view text) {
  Drive_table table;
  // Only wholly empty text gets this default; ";" gives a table without mappings.
  if (text.empty()) {
    table.mappings.push_back({2, "/"});
    return table;
  }
  while (!text.empty()) {
    std::size_t end = text.find(';');
    std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (entry.empty()) continue;
    Drive_mapping mapping;
    if (parse_entry(entry, mapping)) {
      add(table, std::move(mapping));
    } else {
      table.malformed.emplace_back(entry);
    }
  }
  return table;
}

Drive_table native_drive_table(std::uint32_t drives) {
  Drive_table table;
  for (int d = 0; d < 26; ++d) {
    if (drives & (std::uint32_t{1} << d)) table.mappings.push_back({d, std::string{static_cast<char>('A' + d), ':', '/'}});
  }
  return table;
}

Drive_table drive_table_from_environment(Console& con) {
  std::string text = host::environment("QUORVEX_DRIVES").value_or("");
  if (text.empty() && host::native_drives() != 0) return native_drive_table(host::native_drives());
  Drive_table table = parse_drive_table(text);
  for (const std::string& entry : table.malformed) {
    con.notice("QUORVEX_DRIVES: ignoring malformed entry \"" + entry + "\"\n");
  }
  for (int drive : table.repeated) {
    con.notice(std::string("QUORVEX_DRIVES: drive ") + static_cast<char>('A' + drive) +
               ": given twice; the later entry is used\n");
  }
  return table;
}

}  // namespace dos
