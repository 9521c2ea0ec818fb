// UTF-8 text and the Unicode rules by which names are compared: simple
// and common case folding and canonical composition (NFC), from the
// generated tables of text_tables.h.
#pragma once

#include <string>
#include <string_view>

namespace dos::unicode {

// Whether every byte is below 0x80; eight bytes are looked at at a time.
bool is_ascii(std::string_view s);

// Whether s is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool valid_utf8(std::string_view s);

// The length of the UTF-8 sequence that a lead byte starts, 1 for any
// other byte; whether the sequence is well-formed is not told.
std::size_t sequence_length(unsigned char lead);

// Tells whether text given in pieces, which may split a sequence, is
// well-formed UTF-8 as a whole.
class Utf8_check {
 public:
  // False once the text so far cannot be well-formed.
  bool add(std::string_view piece);
  // Whether the whole text was well-formed: no sequence left incomplete.
  bool well_formed() const { return ok_ && held_.empty(); }

 private:
  bool ok_ = true;
  std::string held_;  // the start of a sequence that the next piece completes
};

// The code point that starts at at in well-formed UTF-8, at moved past it.
char32_t next(std::string_view s, std::size_t& at);

void append_utf8(std::string& out, char32_t c);

// Simple and common case folding: é and É to é, ß and ẞ to ß; ı and i
// stay apart.
char32_t fold(char32_t c);

// The canonical composition of well-formed UTF-8.
std::string nfc(std::string_view s);

// How many code points the canonical decomposition of well-formed UTF-8
// has.
std::size_t canonical_length(std::string_view s);

// What names are compared by ignoring letter case: for well-formed UTF-8
// the composition of its case-folded canonical decomposition, so that
// two names match when their keys are equal once ASCII letters are
// folded alike (the keys may keep ASCII letters in either case).  Any
// other name is its own key: it matches by its bytes.
std::string name_key(std::string_view name);

}  // namespace dos::unicode
