#include "platform/wildcard.h"

#include <algorithm>
#include <string>

#include "platform/byte_words.h"
#include "platform/dos_path.h"
#include "platform/unicode.h"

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

char32_t fold_ascii(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

char32_t next_byte(std::string_view s, std::size_t& at) { return static_cast<unsigned char>(s[at++]); }

// next reads one character of either and moves past it: a byte, or a
// code point of UTF-8.
template <class Next>
bool match_part(std::string_view pattern, std::string_view name, Next next) {
  std::size_t n = 0;
  for (std::size_t p = 0; p < pattern.size();) {
    const char32_t c = next(pattern, p);
    if (c == '*') return true;
    if (n >= name.size()) {
      if (c != '?') return false;
      continue;
    }
    const char32_t d = next(name, n);
    if (c != '?' && fold_ascii(c) != fold_ascii(d)) return false;
  }
  return n >= name.size();
}

template <class Next>
bool match_parts(std::string_view pattern, std::string_view name, Next next) {
  Parts p = split_at_last_dot(pattern);
  Parts n = split_at_last_dot(name);
  return match_part(p.name, n.name, next) && match_part(p.ext, n.ext, next);
}

// Moves at past the characters of the composed name from at on whose key
// is stretch; false when no run of them is.  Each character stands for
// one code point or more of its key's decomposition, so no run longer
// than the stretch's decomposition is tried.
bool take_stretch(std::string_view stretch, std::string_view name, std::size_t& at) {
  const std::size_t most = unicode::canonical_length(stretch);
  std::size_t end = at;
  for (std::size_t taken = 0; taken < most && end < name.size(); ++taken) {
    unicode::next(name, end);
    if (same_fold(stretch, unicode::name_key(name.substr(at, end - at)))) {
      at = end;
      return true;
    }
  }
  return false;
}

// match_part for a part of a key and a part of a UTF-8 name, the name
// composed only where a character of the pattern is compared with it.
bool match_composed_part(std::string_view pattern, std::string_view part) {
  if (pattern.empty()) return part.empty();
  if (pattern[0] == '*') return true;
  // An ASCII part is its own composition and key, a byte to a character.
  if (unicode::is_ascii(part)) return match_part(pattern, part, next_byte);
  const std::string name = unicode::nfc(part);
  std::size_t n = 0;
  for (std::size_t p = 0; p < pattern.size();) {
    if (pattern[p] == '*') return true;
    if (pattern[p] == '?') {
      ++p;
      if (n < name.size()) unicode::next(name, n);
      continue;
    }
    const std::size_t end = std::min(pattern.find_first_of("*?", p), pattern.size());
    if (!take_stretch(pattern.substr(p, end - p), name, n)) return false;
    p = end;
  }
  return n >= name.size();
}

}  // namespace

// Asked of every name looked up, so eight bytes are looked at at a time.
bool has_wildcards(std::string_view pattern) { return words::has_any_of<'*', '?'>(pattern); }

bool wild_match(std::string_view pattern, std::string_view name) {
  const bool ascii = unicode::is_ascii(pattern) && unicode::is_ascii(name);
  if (!ascii && unicode::valid_utf8(pattern) && unicode::valid_utf8(name)) {
    return match_parts(pattern, name, [](std::string_view s, std::size_t& at) { return unicode::next(s, at); });
  }
  return match_parts(pattern, name, next_byte);
}

// A dot is a character of its own in every composition, so the name's
// parts are those of its composition.
bool wild_match_composed(std::string_view key, std::string_view name) {
  const Parts p = split_at_last_dot(key);
  const Parts n = split_at_last_dot(name);
  return match_composed_part(p.name, n.name) && match_composed_part(p.ext, n.ext);
}

}  // namespace dos
