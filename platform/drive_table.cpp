#include "platform/drive_table.h"

#include <cstdio>

#include "platform/host.h"

namespace dos {
namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool parse_entry(std::string_view entry, Drive_mapping& out) {
  if (entry.size() < 3 || !is_letter(entry[0]) || entry[1] != '=' || entry[2] != '/') return false;
  out.drive = (entry[0] & ~0x20) - 'A';
  std::string_view root = entry.substr(2);
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  out.root = std::string(root);
  return true;
}

}  // namespace

Drive_table parse_drive_table(std::string_view text) {
  Drive_table table;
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
      table.mappings.push_back(std::move(mapping));
    } else {
      table.malformed.emplace_back(entry);
    }
  }
  return table;
}

Drive_table drive_table_from_environment() {
  Drive_table table = parse_drive_table(host::environment("QUORVEX_DRIVES").value_or(""));
  for (const std::string& entry : table.malformed) {
    std::fprintf(stderr, "QUORVEX_DRIVES: ignoring malformed entry \"%s\"\n", entry.c_str());
  }
  return table;
}

}  // namespace dos
