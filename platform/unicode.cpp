/*
 * Turns UTF-8 text into canonical code points and back, so that different spellings of one
 * character come out as equal bytes. nfc and name_key share one path: next reads code points,
 * decompose expands them, order_marks sorts the marks, compose_all joins what it can and
 * append_utf8 writes the result. Marks must be in order before composing, because compose_all
 * judges by the class of the last mark kept. Utf8_check carries the unfinished tail of one piece
 * over to the next call.
 */
#include "platform/unicode.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/byte_words.h"
#include "platform/text_tables.h"

namespace dos::unicode {
namespace {

// Hangul syllables decompose and compose by rule, not by table.
constexpr char32_t s_base = 0xAC00;
constexpr char32_t l_base = 0x1100;
constexpr char32_t v_base = 0x1161;
// One below the first trailing consonant, so that index 0 can mean a syllable without one.
constexpr char32_t t_base = 0x11A7;
constexpr char32_t l_count = 19;
constexpr char32_t v_count = 21;
constexpr char32_t t_count = 28;
constexpr char32_t n_count = v_count * t_count;
constexpr char32_t s_count = l_count * n_count;

std::span<const tables::Fold> fold_table() { return {tables::folds, tables::fold_count}; }
std::span<const tables::Class_range> class_table() { return {tables::class_ranges, tables::class_range_count}; }
std::span<const tables::Decomposition> decomposition_table() {
  return {tables::decompositions, tables::decomposition_count};
}
std::span<const tables::Composition> composition_table() { return {tables::compositions, tables::composition_count}; }

unsigned combining_class(char32_t c) {
  if (c < 0x300) return 0;
  auto table = class_table();
  // With the ranges sorted, only the last one that starts at or before c can hold it; past that
  // range's end the class is 0.
  auto it = std::upper_bound(table.begin(), table.end(), c, [](char32_t v, const auto& r) { return v < r.first; });
  if (it == table.begin() || (--it)->last < c) return 0;
  return it->ccc;
}

void decompose(char32_t c, std::u32string& out) {
  if (c >= s_base && c < s_base + s_count) {
    const char32_t s = c - s_base;
    out += l_base + s / n_count;
    out += v_base + (s % n_count) / t_count;
    // U+AC01 gives s = 1, hence U+1100, U+1161 and U+11A8; U+AC00 leaves remainder 0 and yields
    // only the first two.
    if (s % t_count != 0) out += t_base + s % t_count;
    return;
  }
  auto table = decomposition_table();
  auto it = std::lower_bound(table.begin(), table.end(), c, [](const auto& d, char32_t v) { return d.from < v; });
  if (it == table.end() || it->from != c) {
    out += c;
    return;
  }
  out.append(tables::decomposed_parts + it->at, it->length);
}

// Marks in order of their combining class, starters kept where they are.
void order_marks(std::u32string& s) {
  // An insertion sort that never passes a starter and stops at an equal class, since marks of one
  // class must keep their order. U+0301 (230) before U+0323 (220) is swapped.
  for (std::size_t i = 1; i < s.size(); ++i) {
    const unsigned cc = combining_class(s[i]);
    if (cc == 0) continue;
    for (std::size_t j = i; j > 0; --j) {
      const unsigned before = combining_class(s[j - 1]);
      if (before == 0 || before <= cc) break;
      std::swap(s[j - 1], s[j]);
    }
  }
}

// The composition of a and b, or no_char when they do not compose.
char32_t compose(char32_t a, char32_t b) {
  if (a >= l_base && a < l_base + l_count && b >= v_base && b < v_base + v_count) {
    return s_base + ((a - l_base) * v_count + (b - v_base)) * t_count;
  }
  // Only a syllable without a trailing consonant, a multiple of t_count from s_base, can take one;
  // t_base itself stands for none.
  if (a >= s_base && a < s_base + s_count && (a - s_base) % t_count == 0 && b > t_base && b < t_base + t_count) {
    return a + (b - t_base);
  }
  auto table = composition_table();
  auto it = std::lower_bound(table.begin(), table.end(), std::pair{a, b},
                             [](const auto& c, std::pair<char32_t, char32_t> v) {
                               return std::pair{c.first, c.second} < v;
                             });
  return it != table.end() && it->first == a && it->second == b ? it->composed : tables::no_char;
}

void compose_all(std::u32string& s) {
  if (s.empty()) return;
  std::size_t starter = 0;
  unsigned last = combining_class(s[0]) == 0 ? 0 : 256;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char32_t c = s[i];
    const unsigned cc = combining_class(c);
    const char32_t joined = compose(s[starter], c);
    // A character joins the starter unless a mark of its class or higher,
    // or a starter, lies between them (last is 0 only right behind the
    // starter).
    if (joined != tables::no_char && (last < cc || last == 0)) {
      // last stays as it was, so the next mark is judged as if this one had never stood between:
      // a, U+0323, U+0302 becomes U+1EA1, then U+1EAD.
      s[starter] = joined;
      continue;
    }
    // The result is written over the input, so starter indexes the kept part; kept never passes i.
    if (cc == 0) starter = kept;
    last = cc;
    s[kept++] = c;
  }
  s.resize(kept);
}

std::u32string decomposed(std::string_view utf8, bool folded) {
  std::u32string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = next(utf8, at);
    decompose(c, out);
  }
  if (folded) {
    std::u32string refolded;
    // Folding can yield a character that decomposes again or has another class (U+0345, class 240,
    // folds to the starter U+03B9), so expansion is repeated and ordering waits until after it.
    for (char32_t c : out) decompose(fold(c), refolded);
    out.swap(refolded);
  }
  order_marks(out);
  return out;
}

std::string encoded(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

}  // namespace

bool is_ascii(std::string_view s) {
  std::size_t at = 0;
  for (; at + 8 <= s.size(); at += 8) {
    if (words::load(s.data() + at) & words::highs) return false;
  }
  for (; at < s.size(); ++at) {
    if (static_cast<unsigned char>(s[at]) >= 0x80) return false;
  }
  return true;
}

bool valid_utf8(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size()) {
    if (at + 8 <= s.size() && (words::load(s.data() + at) & words::highs) == 0) {
      at += 8;
      continue;
    }
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) {
      ++at;
      continue;
    }
    std::size_t n;
    char32_t c;
    char32_t least;
    if (b >= 0xC2 && b <= 0xDF) {
      n = 1, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3, c = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (s.size() - at <= n) return false;
    for (std::size_t i = 1; i <= n; ++i) {
      const auto t = static_cast<unsigned char>(s[at + i]);
      if ((t & 0xC0) != 0x80) return false;
      c = c << 6 | (t & 0x3F);
    }
    // least catches overlong forms that the lead byte lets through: E0 80 80 decodes to 0, below
    // 0x800.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    at += n + 1;
  }
  return true;
}

std::size_t sequence_length(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// True means nothing wrong so far; a sequence may still be held unfinished. After a failure every
// later call returns false.
bool Utf8_check::add(std::string_view piece) {
  if (!ok_) return false;
  if (!held_.empty()) {
    const std::size_t want = sequence_length(static_cast<unsigned char>(held_[0])) - held_.size();
    const std::size_t take = std::min(want, piece.size());
    held_.append(piece.substr(0, take));
    piece.remove_prefix(take);
    if (take < want) return true;
    ok_ = valid_utf8(held_);
    held_.clear();
  }
  // A sequence that the piece's end cuts short is held for the next one.
  std::size_t whole = piece.size();
  // A cut sequence has at most three bytes, so looking back that far finds its lead. A piece
  // ending in E2 82 has both held, and AC at the start of the next completes U+20AC.
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, piece.size()); ++back) {
    const auto b = static_cast<unsigned char>(piece[piece.size() - back]);
    if ((b & 0xC0) == 0x80) continue;
    if (sequence_length(b) > back) whole = piece.size() - back;
    break;
  }
  ok_ = ok_ && valid_utf8(piece.substr(0, whole));
  held_.assign(piece.substr(whole));
  return ok_;
}

// Needs at < s.size(). Nothing is validated, but at least one byte is consumed and reading stops
// at the end, so loops over it finish. C3 A9 gives 3 << 6 | 0x29, U+00E9.
char32_t next(std::string_view s, std::size_t& at) {
  const auto b = static_cast<unsigned char>(s[at++]);
  if (b < 0x80) return b;
  const std::size_t n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  char32_t c = b & (0x3F >> n);
  for (std::size_t i = 0; i < n && at < s.size(); ++i) c = c << 6 | (static_cast<unsigned char>(s[at++]) & 0x3F);
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  auto put = [&out](char32_t v) { out += static_cast<char>(v); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | c >> 6), put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | c >> 12), put(0x80 | (c >> 6 & 0x3F)), put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | c >> 18), put(0x80 | (c >> 12 & 0x3F)), put(0x80 | (c >> 6 & 0x3F)), put(0x80 | (c & 0x3F));
  }
}

char32_t fold(char32_t c) {
  auto table = fold_table();
  auto it = std::lower_bound(table.begin(), table.end(), c, [](const auto& f, char32_t v) { return f.from < v; });
  return it != table.end() && it->from == c ? it->to : c;
}

std::string nfc(std::string_view s) {
  if (is_ascii(s)) return std::string(s);
  std::u32string chars = decomposed(s, false);
  compose_all(chars);
  return encoded(chars);
}

// Counts code points after decomposition, not bytes: U+00E9 counts 2 in either spelling.
std::size_t canonical_length(std::string_view s) {
  if (is_ascii(s)) return s.size();
  return decomposed(s, false).size();
}

// Bytes that are not valid UTF-8 come back unchanged, because decoding could turn different byte
// strings into the same characters. U+00C9, or E followed by U+0301, gives U+00E9.
std::string name_key(std::string_view name) {
  if (is_ascii(name) || !valid_utf8(name)) return std::string(name);
  std::u32string chars = decomposed(name, true);
  compose_all(chars);
  return encoded(chars);
}

}  // namespace dos::unicode
