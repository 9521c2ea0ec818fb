// The character data that names are decoded and compared by, generated
// when the program is built (cmake/make_text_tables.py): the code pages
// as the build host's iconv maps them, and case folding, decompositions,
// combining classes and compositions from the Unicode Character
// Database.  The same tables go into the program on every system, so
// every system gives the same answers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos::tables {

// What a code page maps a byte to that it leaves undefined.
inline constexpr char32_t no_char = 0xFFFFFFFF;

struct Code_page_table {
  const char* name;  // its number, as "437"
  char32_t chars[256];
};
extern const Code_page_table code_page_tables[];
extern const std::size_t code_page_table_count;

// The simple and common case foldings (status C and S): one code point
// to one, sorted by from.
struct Fold {
  char32_t from;
  char32_t to;
};
extern const Fold folds[];
extern const std::size_t fold_count;

// Runs of code points of one nonzero canonical combining class, sorted.
struct Class_range {
  char32_t first;
  char32_t last;
  std::uint8_t ccc;
};
extern const Class_range class_ranges[];
extern const std::size_t class_range_count;

// Full canonical decompositions (applied until nothing decomposes
// further; Hangul syllables are left to their rule), sorted by from: the
// length code points from decomposed_parts[at] on.
struct Decomposition {
  char32_t from;
  std::uint16_t at;
  std::uint8_t length;
};
extern const Decomposition decompositions[];
extern const std::size_t decomposition_count;
extern const char32_t decomposed_parts[];

// The pairs that canonical composition joins, without the excluded
// compositions, sorted by first, then second.
struct Composition {
  char32_t first;
  char32_t second;
  char32_t composed;
};
extern const Composition compositions[];
extern const std::size_t composition_count;

}  // namespace dos::tables
