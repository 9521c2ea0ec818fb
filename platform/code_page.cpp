/*
 * Converts text between UTF-8 and a list's code page, and measures how many bytes a number of
 * characters takes. A null table_ stands for UTF-8, where converting is a validity check and a
 * copy. Otherwise table_ points into the static tables, and a byte's value is the index of its
 * character there. named() picks the table that decode() and encode() work from.
 */
#include "platform/code_page.h"

#include <algorithm>
#include <span>

#include "platform/unicode.h"

namespace dos {
namespace {

constexpr std::string_view utf8_name = "utf-8";

std::span<const tables::Code_page_table> pages() { return {tables::code_page_tables, tables::code_page_table_count}; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The length of the well-formed sequence that starts s, or 1 when none does.
std::size_t sequence_length(std::string_view s) {
  // Reads s[0], so s must not be empty. A three-byte sequence with two bytes left fails the size
  // test and counts as one byte.
  const std::size_t n = unicode::sequence_length(static_cast<unsigned char>(s[0]));
  return n <= s.size() && unicode::valid_utf8(s.substr(0, n)) ? n : 1;
}

}  // namespace

// Takes the first table, so code page 437 must stay first in code_page_tables.
Code_page::Code_page() : table_(&pages().front()) {}

std::optional<Code_page> Code_page::named(std::string_view name) {
  if (same_ignoring_case(name, utf8_name)) return utf8();
  for (const tables::Code_page_table& page : pages()) {
    if (name == page.name) return Code_page(&page);
  }
  return std::nullopt;
}

std::string Code_page::known_names() {
  std::string names;
  for (const tables::Code_page_table& page : pages()) names += std::string(page.name) + ", ";
  return names + std::string(utf8_name);
}

std::string_view Code_page::name() const { return is_utf8() ? utf8_name : std::string_view(table_->name); }

bool Code_page::decode(std::string_view bytes, std::string& out) const {
  out.clear();
  if (is_utf8()) {
    if (!unicode::valid_utf8(bytes)) return false;
    out.assign(bytes);
    return true;
  }
  for (char b : bytes) {
    // Without the cast, a byte from 0x80 up would be a negative index where char is signed.
    const char32_t c = table_->chars[static_cast<unsigned char>(b)];
    if (c == tables::no_char) return false;
    unicode::append_utf8(out, c);
  }
  return true;
}

bool Code_page::encode(std::string_view text, std::string& out) const {
  out.clear();
  if (!unicode::valid_utf8(text)) return false;
  if (is_utf8()) {
    out.assign(text);
    return true;
  }
  const char32_t* const chars = table_->chars;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = unicode::next(text, at);
    // The position found is the byte itself: a character at index 130 becomes byte 0x82.
    const char32_t* const held = std::find(chars, chars + 256, c);
    if (held == chars + 256) return false;
    out += static_cast<char>(held - chars);
  }
  return true;
}

// Asked of every name field of a UTF-8 list: an ASCII field, as most
// are, is answered by a look at its bytes eight at a time.
std::size_t Code_page::bytes_of_chars(std::string_view bytes, std::size_t chars) const {
  // A character takes at least one byte, so when the first chars bytes are ASCII they are exactly
  // the characters asked for.
  const std::size_t head = std::min(bytes.size(), chars);
  if (!is_utf8() || unicode::is_ascii(bytes.substr(0, head))) return head;
  std::size_t at = 0;
  for (std::size_t n = 0; n < chars && at < bytes.size(); ++n) at += sequence_length(bytes.substr(at));
  return at;
}

}  // namespace dos
