// DOS path text: splitting and parsing, independent of any host.
// Both "\" and "/" separate components; "X:" in front names a drive, and
// "[:" the host drive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

// The drives: A: to Z: are 0 to 25; after them comes the host drive, the
// host's own tree from its root where it has no drive letters, which a
// path typed there without a drive letter names.  Its prefix is "[:", "["
// coming after "Z", which no drive table gives a directory.
inline constexpr int host_drive = 26;
inline constexpr int drive_count = host_drive + 1;

// The four parts of a path as fnsplit gives them: drive with its colon,
// directory with its leading and trailing separator, name, and extension
// with its dot.  Parts are not cut to the DOS widths.
struct Split_path {
  std::string drive;
  std::string dir;
  std::string name;
  std::string ext;
};

Split_path fnsplit(std::string_view path);

bool is_separator(char c);

// A path taken apart for resolution.  drive is 0 for A:, host_drive for
// "[:", or -1 when the path names none; parts keep "." and ".." for the
// resolver to apply.
struct Parsed_path {
  int drive = -1;
  bool absolute = false;
  std::vector<std::string> parts;
};

Parsed_path parse_path(std::string_view path);

// Applies "." and ".." to a start directory; ".." stops at the root.
std::vector<std::string> walk(std::vector<std::string> start,
                              const std::vector<std::string>& parts);

// An 8.3 name whose only dot ends it, "NAME.", is NAME with an empty
// extension: the name without the dot.  Any other name is returned as it
// is.
std::string_view without_empty_extension(std::string_view name);

// ASCII letter case folding, as DOS compares names.
inline char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string fold(std::string_view s);
// Whether a and b are the same once their ASCII letters are folded.
inline bool same_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace dos
