#include "list/check.h"

#include <string_view>

#include "list/markers.h"
#include "list/totals.h"
#include "platform/number_text.h"
#include "run/stops.h"

namespace quorvex {
namespace {

constexpr std::size_t widest_field = 28;

std::string trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool check_one(Run& run, dos::Stream& list, dos::Wide value, const std::string& marker) {
  std::optional<std::uint64_t> curpos = find_marker(list, marker);
  if (list.read_error()) stop(run, Stop::read_failed, run.list_arg);
  if (!curpos) stop(run, Stop::not_set_up, run.list_arg);
  const std::string now = grouped(dos::ultoa(value));
  const std::string field = field_bytes(list, *curpos + field_gap);
  if (list.read_error()) stop(run, Stop::read_failed, run.list_arg);
  const int written = static_cast<int>(now.size()) + trailer_length(static_cast<int>(now.size()));
  const bool current = trimmed(std::string_view(field).substr(0, static_cast<std::size_t>(written))) == now;
  run.con.err(marker + "  " + now + (current ? " (current)" : " (list holds: " + trimmed(field) + ")") + "\n");
  return current;
}

}  // namespace

std::string field_bytes(dos::Stream& list, std::uint64_t field_start) {
  dos::fseek(list, field_start);
  std::string field;
  while (field.size() < widest_field) {
    int c = dos::fgetc(list);
    if (c == dos::Stream::eof_char || c == '\n' || c == '\r') break;
    field += static_cast<char>(c);
  }
  return field;
}

bool check_totals(Run& run, dos::Stream& list, dos::Wide kount, std::uint64_t files) {
  const bool bytes_current = check_one(run, list, kount, bytes_marker);
  const bool files_current = check_one(run, list, files, files_marker);
  return bytes_current && files_current;
}

}  // namespace quorvex
