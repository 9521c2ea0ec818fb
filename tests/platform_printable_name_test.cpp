// Names as they are printed on lines of their own: valid UTF-8 as it is,
// everything that could break or forge a line, or does not decode, as a C
// escape that says which byte it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/printable_name.h"

namespace {

struct Row {
  std::string name;
  std::string printed;
};

const std::vector<Row> rows = {
    {"README.TXT", "README.TXT"},
    {"", ""},
    {"*.LOG", "*.LOG"},
    // Valid UTF-8 passes through: two, three and four bytes.
    {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
    {"\xe2\x82\xac", "\xe2\x82\xac"},
    {"\xf0\x9f\x93\x81 dir", "\xf0\x9f\x93\x81 dir"},
    {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    // The named escapes, and the backslash, so that every escape reads back.
    {"x\nmissing A.TXT", "x\\nmissing A.TXT"},
    {"a\rb\tc", "a\\rb\\tc"},
    {"C:\\OLD.TXT", "C:\\\\OLD.TXT"},
    {"\\ooo", "\\\\ooo"},
    // Other control characters, C0, DEL and C1, as octal of each byte.
    {std::string("a\0b", 3), "a\\000b"},
    {"\x1b[2J", "\\033[2J"},
    {"\x07\x08\x0b\x0c", "\\007\\010\\013\\014"},
    {"\x7f", "\\177"},
    {"\xc2\x9b" "31m", "\\302\\23331m"},
    {"\xc2\xa0", "\xc2\xa0"},
    // Bytes that do not decode: each of them, and only them.
    {"\x82" "CRIT.TXT", "\\202CRIT.TXT"},
    {"\xff\xfe", "\\377\\376"},
    {"\xc3", "\\303"},
    {"\xc3(", "\\303("},
    {"\xe2\x82", "\\342\\202"},
    {"\xe2\x82x", "\\342\\202x"},
    {"\xc0\xaf", "\\300\\257"},          // an overlong "/"
    {"\xe0\x80\xaf", "\\340\\200\\257"},  // another
    {"\xed\xa0\x80", "\\355\\240\\200"},  // a surrogate half
    {"\xf4\x90\x80\x80", "\\364\\220\\200\\200"},  // past U+10FFFF
    {"\xf8\x88\x80\x80\x80", "\\370\\210\\200\\200\\200"},
    {"\xa9\xc3\xa9", "\\251\xc3\xa9"},
};

TEST(Printable_name, WritesEachNameOnOneLineAndReversibly) {
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.name));
    EXPECT_EQ(dos::printable_name(row.name), row.printed);
  }
}

// Reads a printed name back into its bytes, as a user's script would.
std::string unescape(const std::string& printed) {
  std::string bytes;
  for (std::size_t i = 0; i < printed.size(); ++i) {
    if (printed[i] != '\\') {
      bytes += printed[i];
      continue;
    }
    const char c = printed[++i];
    if (c == 'n') {
      bytes += '\n';
    } else if (c == 'r') {
      bytes += '\r';
    } else if (c == 't') {
      bytes += '\t';
    } else if (c == '\\') {
      bytes += '\\';
    } else {
      bytes += static_cast<char>(std::stoi(printed.substr(i, 3), nullptr, 8));
      i += 2;
    }
  }
  return bytes;
}

// Every byte, alone and behind each lead byte, reads back as it was, on
// one line of printable text.
TEST(Printable_name, ReadsBackIntoTheBytesOfTheName) {
  for (int lead : {-1, 0xc3, 0xe2, 0xf0}) {
    for (int b = 0; b < 256; ++b) {
      std::string name = "n";
      if (lead >= 0) name += static_cast<char>(lead);
      name += static_cast<char>(b);
      name += "e";
      const std::string printed = dos::printable_name(name);
      SCOPED_TRACE(printed);
      EXPECT_EQ(unescape(printed), name);
      for (unsigned char c : printed) EXPECT_TRUE(c >= 0x20 && c != 0x7f);
    }
  }
}

// A name from a list in a DOS code page prints as its characters in
// UTF-8; what the page leaves undefined, controls and the backslash are
// escaped by their byte in the list.
TEST(Printable_name, DecodesANameOfAListInItsCodePage) {
  struct Page_row {
    const char* page;
    std::string name;
    std::string printed;
  };
  const std::vector<Page_row> page_rows = {
      {"437", "CAF\x82.TXT", "CAF\u00e9.TXT"},
      {"437", "M\x9aLLER\\\t", "M\u00dcLLER\\\\\\t"},
      {"850", "\xd5", "\u0131"},
      {"866", "\x9f.TXT", "\u042f.TXT"},
      {"1252", "A\x81\xc9\x7f", "A\\201\u00c9\\177"},
      {"utf-8", "caf\xc3\xa9\x82", "caf\u00e9\\202"},
  };
  for (const Page_row& row : page_rows) {
    SCOPED_TRACE(row.page + (" " + testing::PrintToString(row.name)));
    EXPECT_EQ(dos::printable_name(row.name, *dos::Code_page::named(row.page)), row.printed);
  }
}

}  // namespace
