// The code page of a list: how its bytes are read as characters.  A DOS
// code page maps each byte to one character (some leave a few bytes
// undefined); UTF-8 takes one to four bytes per character.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/text_tables.h"

namespace dos {

class Code_page {
 public:
  // Code page 437.
  Code_page();
  static Code_page utf8() { return Code_page(nullptr); }
  // "437", "850", "852", "857", "860", "861", "863", "865", "866",
  // "1252" or "utf-8" (in either letter case); nothing for anything else.
  static std::optional<Code_page> named(std::string_view name);
  // Those names, as "437, 850, ..., utf-8".
  static std::string known_names();

  bool is_utf8() const { return table_ == nullptr; }
  std::string_view name() const;
  // The bytes as UTF-8 into out; false, out undefined, when a byte is no
  // character of the page, or for UTF-8 when the bytes are not
  // well-formed.
  bool decode(std::string_view bytes, std::string& out) const;
  // The other way: the UTF-8 text as the page's bytes into out; false,
  // out undefined, when the text is not well-formed UTF-8 or holds a
  // character that is none of the page's.
  bool encode(std::string_view text, std::string& out) const;
  // How many of bytes the first chars characters take: chars bytes in a
  // DOS code page; in UTF-8 whole well-formed sequences, a byte that
  // starts none counting as one character.
  std::size_t bytes_of_chars(std::string_view bytes, std::size_t chars) const;

  friend bool operator==(const Code_page&, const Code_page&) = default;

 private:
  explicit Code_page(const tables::Code_page_table* table) : table_(table) {}
  const tables::Code_page_table* table_;
};

}  // namespace dos
