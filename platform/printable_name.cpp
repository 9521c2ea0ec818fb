#include "platform/printable_name.h"

#include <cstdint>

namespace dos {
namespace {

// The length of the valid UTF-8 sequence at the start of text, 0 when
// its first byte starts none.
std::size_t sequence_length(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // The lead byte gives the length and the range of the second byte,
  // which rules out overlong forms, surrogate halves and code points
  // past U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

// A C1 control character is U+0080 to U+009F: C2 80 to C2 9F.
bool is_control(std::string_view sequence) {
  const unsigned char lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead < 0x20 || lead == 0x7f;
  return sequence.size() == 2 && lead == 0xc2 && static_cast<unsigned char>(sequence[1]) <= 0x9f;
}

void escape(unsigned char byte, std::string& out) {
  switch (byte) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\\': out += "\\\\"; return;
    default:
      out += '\\';
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
  }
}

}  // namespace

std::string printable_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const std::size_t length = sequence_length(name);
    const std::string_view sequence = name.substr(0, length);
    if (length == 0 || is_control(sequence) || sequence == "\\") {
      // Each byte of it: the next one may start a sequence of its own.
      for (unsigned char byte : name.substr(0, length == 0 ? 1 : length)) escape(byte, out);
      name.remove_prefix(length == 0 ? 1 : length);
    } else {
      out += sequence;
      name.remove_prefix(length);
    }
  }
  return out;
}

std::string printable_name(std::string_view name, const Code_page& page) {
  if (page.is_utf8()) return printable_name(name);
  std::string out;
  std::string character;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (page.decode(name.substr(i, 1), character)) {
      out += printable_name(character);
    } else {
      escape(static_cast<unsigned char>(name[i]), out);
    }
  }
  return out;
}

}  // namespace dos
