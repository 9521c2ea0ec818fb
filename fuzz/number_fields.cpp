/*
 * Locates the number fields in a list's raw bytes and compares the bytes from before and after a
 * run against them. field_start walks the list chunk by chunk to give each offset; the room and
 * change checks take those offsets and go byte by byte. may_lack_room needs both fields found,
 * while change_outside_fields also accepts absent ones.
 */
#include "fuzz/number_fields.h"

namespace qfuzz {
namespace {

constexpr std::size_t chunk_chars = 30;
constexpr char ctrl_z = 0x1a;

// Reads one chunk from pos on; empty at the end of the list.
std::string next_chunk(std::string_view list, std::uint64_t& pos) {
  std::string chunk;
  while (chunk.size() < chunk_chars && pos < list.size() && list[pos] != ctrl_z) {
    char c = list[pos++];
    // A CR LF counts once but moves pos by two: 29 characters and the pair fill a chunk while pos
    // advances 31 bytes. A CR alone does not end the chunk.
    if (c == '\r' && pos < list.size() && list[pos] == '\n') c = list[pos++];
    chunk += c;
    if (c == '\n') break;
  }
  return chunk;
}

bool is_structure(char c) { return c == '\r' || c == '\n' || c == ctrl_z; }

// The length of a marker.
constexpr std::uint64_t marker_length = 30;

bool inside(std::uint64_t at, std::optional<std::uint64_t> field) {
  return field && at >= *field && at < *field + field_width;
}

bool before_field(std::uint64_t at, std::optional<std::uint64_t> field) { return field && at < *field; }

}  // namespace

std::optional<std::uint64_t> field_start(std::string_view list, std::string_view marker) {
  std::uint64_t pos = 0;
  for (std::string chunk = next_chunk(list, pos); !chunk.empty(); chunk = next_chunk(list, pos)) {
    if (chunk == marker) return pos + field_offset;
  }
  return std::nullopt;
}

bool may_lack_room(std::string_view list, std::uint64_t first, std::uint64_t second) {
  for (std::uint64_t field : {first, second}) {
    for (std::uint64_t at = field - field_offset; at < field + field_width && at < list.size(); ++at) {
      if (is_structure(list[at])) return true;
    }
  }
  // Offsets found behind a 30-character marker are at least 32, so this cannot wrap below zero.
  // With one field at 32, its marker starts at 0 and the other marker must start at 60 or later.
  auto marker_at = [](std::uint64_t field) { return field - field_offset - marker_length; };
  return !(first + field_width <= marker_at(second) || second + field_width <= marker_at(first));
}

std::optional<std::uint64_t> line_structure_changed(std::string_view before, std::string_view after) {
  for (std::uint64_t at = 0; at < before.size() && at < after.size(); ++at) {
    if (before[at] != after[at] && is_structure(before[at])) return at;
  }
  return std::nullopt;
}

std::optional<std::string> change_outside_fields(std::string_view before, std::string_view after,
                                                 std::optional<std::uint64_t> first,
                                                 std::optional<std::uint64_t> second) {
  if (after.size() < before.size()) {
    return "the list shrank from " + std::to_string(before.size()) + " to " + std::to_string(after.size()) + " bytes";
  }
  for (std::uint64_t at = 0; at < after.size(); ++at) {
    bool added = at >= before.size();
    if (!added && before[at] == after[at]) continue;
    if (inside(at, first) || inside(at, second)) continue;
    // For a list of 30 bytes and a field at 32, bytes 30 and 31 may be added as blanks.
    if (added && after[at] == ' ' && (before_field(at, first) || before_field(at, second))) continue;
    return "byte " + std::to_string(at) + (added ? " was added" : " changed") + " outside the number fields";
  }
  return std::nullopt;
}

}  // namespace qfuzz
