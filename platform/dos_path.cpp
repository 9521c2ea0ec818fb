/*
 * Takes DOS path text apart without asking the host anything, and keeps no state between calls.
 * fnsplit cuts the text into four strings that join up to the path as typed, while parse_path
 * turns the drive into a number and drops the separators. walk then applies such parts to a list
 * of directory names.
 */
#include "platform/dos_path.h"

namespace dos {
namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_drive(std::string_view path) {
  return path.size() >= 2 && (is_letter(path[0]) || path[0] == 'A' + host_drive) && path[1] == ':';
}

}  // namespace

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The first dot must also be the last character, so "NAME." loses it while "A.B." and a lone "."
// stay whole. The result views the caller's text.
std::string_view without_empty_extension(std::string_view name) {
  if (name.size() > 1 && name.back() == '.' && name.find('.') == name.size() - 1) name.remove_suffix(1);
  return name;
}

std::string fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = fold(c);
  return out;
}

Split_path fnsplit(std::string_view path) {
  Split_path out;
  if (has_drive(path)) {
    out.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  std::size_t name_at = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (is_separator(path[i])) name_at = i + 1;
  }
  out.dir = std::string(path.substr(0, name_at));
  std::string_view file = path.substr(name_at);
  // A trailing "." or ".." belongs to the directory, otherwise rfind would make it an extension.
  if (file == "." || file == "..") {
    out.dir += file;
    return out;
  }
  // The last dot counts: "B.C.TXT" gives "B.C" and ".TXT".
  std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) dot = file.size();
  out.name = std::string(file.substr(0, dot));
  out.ext = std::string(file.substr(dot));
  return out;
}

Parsed_path parse_path(std::string_view path) {
  Parsed_path out;
  if (has_drive(path)) {
    out.drive = fold(path[0]) - 'A';
    path.remove_prefix(2);
  }
  out.absolute = !path.empty() && is_separator(path[0]);
  std::string part;
  for (char c : path) {
    if (!is_separator(c)) {
      part += c;
    } else if (!part.empty()) {
      out.parts.push_back(std::move(part));
      part.clear();
    }
  }
  if (!part.empty()) out.parts.push_back(std::move(part));
  return out;
}

std::vector<std::string> walk(std::vector<std::string> start, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!start.empty()) start.pop_back();
      continue;
    }
    start.push_back(part);
  }
  return start;
}

}  // namespace dos
