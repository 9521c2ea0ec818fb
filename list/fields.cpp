/*
 * Works out where each total goes in the list and the text to put there, and reads what stands
 * there now. locate builds one field and does not judge its room; need_room does that for the
 * pair. counted_as_written calls locate repeatedly until the total and the list length it implies
 * agree.
 */
#include "list/fields.h"

#include <algorithm>
#include <optional>

#include "list/markers.h"
#include "job/stop.h"

namespace quorvex {
namespace {

constexpr int trailer_blanks = 15;
constexpr int widest_field = 28;

bool apart(const Field& a, const Field& b) { return a.end() <= b.marker_at || b.end() <= a.marker_at; }

}  // namespace

Field locate(Job& job, dos::Stream& fp, const std::string& marker, const std::string& number) {
  std::optional<std::uint64_t> curpos = seen_marker(job, fp, marker);
  if (!curpos) curpos = find_marker(fp, marker);
  // Tested first, because a search cut short by a failed read also finds no marker.
  if (fp.read_error()) stop_reading_list(job);
  if (!curpos) stop_not_set_up(job, "the list has no line '" + marker + "'");
  Field field{*curpos - marker.size(), *curpos, grouped(number), {}};
  field.text.append(static_cast<std::size_t>(std::max(0, trailer_length(static_cast<int>(field.text.size())))), ' ');
  // The text must be complete by now, since end() depends on its length.
  field.behind = fp.read_at(field.colon_end, field.end() - field.colon_end);
  if (fp.read_error()) stop_reading_list(job);
  return field;
}

// The list's length after the write only grows with the total, so the
// totals tried only grow, and stop at the first that gives the length it
// was counted with.
dos::Wide counted_as_written(Job& job, dos::Stream& list, dos::Wide kount, std::uint64_t files,
                             std::uint64_t list_matches) {
  if (list_matches == 0) return kount;
  const std::uint64_t now = job.list_state.size;
  const Field count = locate(job, list, files_marker, dos::ultoa(files));
  for (std::uint64_t counted = now;;) {
    const Field bytes = locate(job, list, bytes_marker, dos::ultoa(kount));
    const std::uint64_t after = std::max({now, bytes.end(), count.end()});
    if (after == counted) return kount;
    // With one match, 95 bytes now, the bytes field at 80 and the other field ending earlier, 998
    // ends at 98 and becomes 1001; "1,001" ends at 100, giving 1003, which still ends at 100 and
    // is returned.
    kount += dos::Wide{list_matches} * (after - counted);
    counted = after;
  }
}

void need_room(Job& job, const Field& bytes, const Field& count) {
  for (const Field* field : {&bytes, &count}) {
    if (field->has_room()) continue;
    // Counted from the colon, so the gap is included here as in the length needed.
    const std::size_t room = field->behind.find_first_of("\r\n\x1a");
    stop_not_set_up(job, "the line '" + std::string(field == &bytes ? bytes_marker : files_marker) + "' has room for " +
                             std::to_string(room) + " characters behind its colon and needs " +
                             std::to_string(field_gap + field->text.size()));
  }
  if (!apart(bytes, count)) stop_not_set_up(job, "the two summary lines' numbers would overlap each other's line");
}

std::string grouped(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Up to 13 characters keep all 15 blanks; 14 get 14, holding the field at 28. Beyond 28 the result
// is negative, which locate raises to 0.
int trailer_length(int grouped_length) {
  return grouped_length <= widest_field - trailer_blanks ? trailer_blanks : widest_field - grouped_length;
}

}  // namespace quorvex
