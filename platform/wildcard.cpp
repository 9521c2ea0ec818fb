#include "platform/wildcard.h"

#include "platform/byte_words.h"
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

}  // namespace dos
