// Bytes looked at a word at a time give what looking at them one by one
// gives, whatever byte stands at whatever position.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_words.h"
#include "platform/dos_path.h"

namespace {

std::uint64_t word_of(const unsigned char (&bytes)[8]) {
  char raw[8];
  std::memcpy(raw, bytes, sizeof raw);
  return dos::words::load(raw);
}

// Every byte value at every position of the word, beside neighbours that
// fold (lower-case letters), that do not (upper case, the bytes round the
// letters, high bytes) and zero bytes, is folded exactly as dos::fold
// folds it on its own, and leaves its neighbours folded alike.
TEST(Byte_words, FoldingAWordFoldsEachByteAsFoldDoes) {
  const std::vector<unsigned char> neighbours = {0x00, 'a', 'z', 'A', 'Z', '@', '[', '`', '{', 0x7f, 0x80, 0xe1, 0xfa, 0xff};
  for (unsigned char around : neighbours) {
    for (std::size_t at = 0; at < 8; ++at) {
      for (unsigned value = 0; value < 256; ++value) {
        unsigned char bytes[8];
        std::memset(bytes, around, sizeof bytes);
        bytes[at] = static_cast<unsigned char>(value);
        unsigned char folded[8];
        for (std::size_t i = 0; i < 8; ++i) folded[i] = static_cast<unsigned char>(dos::fold(static_cast<char>(bytes[i])));
        ASSERT_EQ(dos::words::fold(word_of(bytes)), word_of(folded))
            << "byte " << value << " at " << at << " among bytes " << static_cast<unsigned>(around);
      }
    }
  }
}

// Strings of every length up to eight words, with one byte of the set,
// or a byte next to one, at every position.
TEST(Byte_words, HasAnyOfFindsAByteOfTheSetAtAnyPositionOfAnyLength) {
  struct Row {
    char byte;
    bool found;
  };
  // The three bytes, the bytes either side of each, and each with its
  // high bit set.
  const std::vector<Row> rows = {{'\\', true},  {'/', true},    {':', true},    {'[', false},    {']', false},
                                 {'.', false},  {'0', false},   {'9', false},   {';', false},    {'\xdc', false},
                                 {'\xaf', false}, {'\xba', false}, {'\x00', false}};
  for (std::size_t length = 0; length <= 64; ++length) {
    const std::string plain(length, 'x');
    ASSERT_FALSE((dos::words::has_any_of<'\\', '/', ':'>(plain))) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const Row& row : rows) {
        std::string s = plain;
        s[at] = row.byte;
        ASSERT_EQ((dos::words::has_any_of<'\\', '/', ':'>(s)), row.found)
            << "byte " << static_cast<int>(static_cast<unsigned char>(row.byte)) << " at " << at << " of " << length;
      }
    }
  }
}

}  // namespace
