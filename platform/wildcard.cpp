#include "platform/wildcard.h"


#include "platform/byte_words.h"
#include "platform/dos_path.h"

namespace dos {
namespace {

struct Parts {
  std::string_view name;
  std::string_view ext;
};

Parts split_at_last_dot(std::string_view s) {
  std::size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) return {s, {}};
  return {s.substr(0, dot), s.substr(dot + 1)};
}

bool match_part(std::string_view pattern, std::string_view name) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p == '*') return true;
    if (i >= name.size()) {
      if (p != '?') return false;
      continue;
    }
    if (p != '?' && fold(p) != fold(name[i])) return false;
  }
  return name.size() <= pattern.size();
}

}  // namespace

// Asked of every name looked up, so eight bytes are looked at at a time.
bool has_wildcards(std::string_view pattern) { return words::has_any_of<'*', '?'>(pattern); }

bool wild_match(std::string_view pattern, std::string_view name) {
  Parts p = split_at_last_dot(pattern);
  Parts n = split_at_last_dot(name);
  return match_part(p.name, n.name) && match_part(p.ext, n.ext);
}

}  // namespace dos
