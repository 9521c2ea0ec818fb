// Where a run may write into a list: the two number fields, located in the
// list's raw bytes by a marker search of our own, kept apart from the
// program's so that a fault in either shows up as a difference.
//
// A marker counts where a chunk of the list is exactly its 30 characters.
// A chunk is at most 30 characters and ends early after a line end (CR LF
// or a lone LF, which count as one character); a Ctrl-Z byte or the end of
// the bytes ends the list.  The field begins 2 bytes behind the marker's
// colon and is 28 bytes wide: the widest grouped number with its blanks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qfuzz {

constexpr std::uint64_t field_offset = 2;
constexpr std::uint64_t field_width = 28;

// The start of the number field behind the first occurrence of marker.
std::optional<std::uint64_t> field_start(std::string_view list, std::string_view marker);

// Whether a run may refuse the list for want of room behind its markers,
// given the starts of both fields: some byte from a colon to the end of
// the widest field behind it is a CR, an LF or a Ctrl-Z, or the two
// markers with their widest fields overlap.
bool may_lack_room(std::string_view list, std::uint64_t first, std::uint64_t second);

// The first byte that differs between before and after and was a CR, an
// LF or a Ctrl-Z in before: a run that writes only where there is room
// never changes one.
std::optional<std::uint64_t> line_structure_changed(std::string_view before, std::string_view after);

// Checks that after differs from before only inside the fields starting at
// the given offsets, and that every byte after the end of before lies in
// one of them or is a blank that fills the gap between that end and a
// field beyond it.  Returns a description of the first offending byte, or
// nothing when the lists agree.
std::optional<std::string> change_outside_fields(std::string_view before, std::string_view after,
                                                 std::optional<std::uint64_t> first,
                                                 std::optional<std::uint64_t> second);

}  // namespace qfuzz
