// The code pages and the Unicode rules that names are compared by.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/unicode.h"

namespace {

using dos::Code_page;

// Tables with their expected results written out pin how names are folded, validated, decoded and
// measured. Folding and composition are tested each alone, then together through the name key,
// which has to make differently spelled names equal. The composition cases come from a data file
// instead: its fields of hex numbers become code points, then UTF-8, before they are normalized.
// The code page tests start from a page's bytes and expect UTF-8, and the last one counts
// characters within a longer field.
std::string utf8(char32_t c) {
  std::string s;
  dos::unicode::append_utf8(s, c);
  return s;
}

TEST(Unicode_fold, FoldsSimpleAndCommonCasesOnly) {
  struct Row {
    char32_t c;
    char32_t folded;
  };
  const std::vector<Row> rows = {
      {U'A', U'a'},       {U'a', U'a'},     {U'É', U'é'},   {U'Ü', U'ü'},           {U'Ñ', U'ñ'},
      {U'Я', U'я'},       {U'ẞ', U'ß'},     {U'ß', U'ß'},   {U'ı', U'ı'},           {U'İ', U'İ'},
      {U'\u212A', U'k'},  {U'Σ', U'σ'},     {U'ς', U'σ'},   {U'1', U'1'},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(static_cast<std::uint32_t>(dos::unicode::fold(row.c)), static_cast<std::uint32_t>(row.folded))
        << std::hex << static_cast<std::uint32_t>(row.c);
  }
}

TEST(Unicode_utf8, TellsWellFormedTextFromOtherBytes) {
  struct Row {
    std::string bytes;
    bool valid;
  };
  // The refused rows cover a stray continuation byte, a sequence cut short, overlong forms of a
  // slash (c0 af, e0 80 af), a surrogate (ed a0 80 is U+D800), a value past U+10FFFF (f4 90 80 80)
  // and a byte UTF-8 never uses.
  const std::vector<Row> rows = {
      {"", true},           {"CAFE.TXT", true},   {"caf\xc3\xa9", true},  {"\xe2\x82\xac", true},
      {"\xf0\x9f\x98\x80", true},  {"CAF\x82.TXT", false}, {"\xc3", false},  {"\xc0\xaf", false},
      {"\xe0\x80\xaf", false},      {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false}, {"\xff", false},
  };
  for (const Row& row : rows) EXPECT_EQ(dos::unicode::valid_utf8(row.bytes), row.valid) << row.bytes;
  EXPECT_TRUE(dos::unicode::is_ascii("LONG_NAME_OF_ASCII.TXT"));
  EXPECT_FALSE(dos::unicode::is_ascii("LONG_NAME_OF_\xc3\x89.TXT"));
}

std::vector<char32_t> code_points(const std::string& field) {
  std::vector<char32_t> out;
  std::istringstream in(field);
  // Numbers are split at white space, so "0044 0307" gives U+0044 and U+0307; an empty field gives
  // no code points.
  std::string hex;
  while (in >> hex) out.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
  return out;
}

std::string utf8(const std::vector<char32_t>& cs) {
  std::string s;
  for (char32_t c : cs) dos::unicode::append_utf8(s, c);
  return s;
}

// Unicode's own test of normalization: in each line, the NFC form of the
// first three columns is the second, of the last two the fourth.
TEST(Unicode_nfc, GivesTheCompositionsOfUnicodesOwnCases) {
  std::ifstream in(QUORVEX_NORMALIZATION_CASES);
  ASSERT_TRUE(in) << QUORVEX_NORMALIZATION_CASES;
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line[0] == '@') continue;
    std::vector<std::string> c;
    std::istringstream fields(line);
    // The size is tested before the next field is taken, so whatever follows the fifth column is
    // left unread.
    for (std::string field; c.size() < 5 && std::getline(fields, field, ';');) c.push_back(utf8(code_points(field)));
    ASSERT_EQ(c.size(), 5u) << line;
    for (int i : {0, 1, 2}) ASSERT_EQ(dos::unicode::nfc(c[i]), c[1]) << line;
    for (int i : {3, 4}) ASSERT_EQ(dos::unicode::nfc(c[i]), c[3]) << line;
    ++cases;
  }
  // A floor on the count keeps a file that is empty or cut short from passing with few or no cases
  // checked.
  EXPECT_GT(cases, 19000);
}

TEST(Unicode_name_key, IsEqualForNamesThatDifferInLetterCaseOrComposition) {
  auto same = [](std::string_view a, std::string_view b) {
    std::string ka = dos::unicode::name_key(a);
    std::string kb = dos::unicode::name_key(b);
    // Only a to z are raised in the keys before they are compared, so two keys may differ in ASCII
    // letter case, but letters beyond ASCII must already agree. The loop goes over pointers so
    // that it changes ka and kb themselves.
    for (std::string* k : {&ka, &kb}) {
      for (char& ch : *k) ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    return ka == kb;
  };
  EXPECT_TRUE(same("CAF\u00c9.TXT", "caf\u00e9.txt"));
  EXPECT_TRUE(same("CAFE\u0301.TXT", "caf\u00e9.txt"));
  EXPECT_TRUE(same("M\u00dcLLER.ZIP", "mu\u0308ller.zip"));
  EXPECT_TRUE(same("STRA\u1e9eE", "stra\u00dfe"));
  EXPECT_TRUE(same("\u042f.TXT", "\u044f.txt"));
  EXPECT_TRUE(same("\u212a.TXT", "k.txt"));
  EXPECT_FALSE(same("\u0131.TXT", "i.txt"));
  EXPECT_FALSE(same("\u0130.TXT", "i.txt"));
  // Sharp s is not expanded, so it never matches a double s, just as an accent is not dropped in
  // the next check.
  EXPECT_FALSE(same("STRASSE", "stra\u00dfe"));
  EXPECT_FALSE(same("CAF\u00c9.TXT", "CAFE.TXT"));
  // Bytes that are no UTF-8 are their own key.
  EXPECT_EQ(dos::unicode::name_key("CAF\x82.TXT"), "CAF\x82.TXT");
}

TEST(Code_page, DecodesEachPageAsIconvMapsIt) {
  struct Row {
    const char* page;
    std::string bytes;
    std::string text;  // empty: does not decode
  };
  // The same letter sits at different bytes in different pages: U+00C9 is 90 in 437 but c9 in
  // 1252. Byte 81 has no character in 1252, so the whole text is refused, not just that byte.
  const std::vector<Row> rows = {
      {"437", "CAF\x82.TXT", "CAF\u00e9.TXT"},
      {"437", "CAF\x90.TXT", "CAF\u00c9.TXT"},
      {"437", "M\x9a" "LLER", "M\u00dcLLER"},
      {"437", "\xe1", "\u00df"},
      {"437", "\xa4\xa5", "\u00f1\u00d1"},
      {"850", "\xb5\xd6", "\u00c1\u00cd"},
      {"850", "\xd5", "\u0131"},
      {"866", "\x9f\xef", "\u042f\u044f"},
      {"1252", "\xc9\xe9\x80", "\u00c9\u00e9\u20ac"},
      {"1252", "A\x81", ""},
      {"utf-8", "caf\xc3\xa9", "caf\u00e9"},
      {"utf-8", "CAF\x82", ""},
  };
  for (const Row& row : rows) {
    std::optional<Code_page> page = Code_page::named(row.page);
    ASSERT_TRUE(page) << row.page;
    std::string out;
    const bool decoded = page->decode(row.bytes, out);
    EXPECT_EQ(decoded, !row.text.empty()) << row.page << " " << row.bytes;
    // The output is compared only after a successful decode; nothing is expected of it after a
    // refusal.
    if (decoded) {
      EXPECT_EQ(out, row.text) << row.page << " " << row.bytes;
    }
  }
}

TEST(Code_page, KnowsTheListedNamesOnly) {
  EXPECT_EQ(Code_page::known_names(), "437, 850, 852, 857, 860, 861, 863, 865, 866, 1252, utf-8");
  EXPECT_TRUE(Code_page::named("UTF-8"));
  EXPECT_EQ(Code_page::named("850")->name(), "850");
  // Letter case is ignored in "UTF-8", but a prefix, a trailing space or a missing hyphen makes a
  // name unknown.
  for (const char* bad : {"", "cp437", "437 ", "utf8", "1251", "65001"}) EXPECT_FALSE(Code_page::named(bad)) << bad;
  EXPECT_EQ(Code_page(), *Code_page::named("437"));
}

TEST(Code_page, CountsCharactersOfAFieldInItsOwnUnits) {
  const std::string two_byte_letters = "\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9.\u00c9\u00c9\u00c9 rest";
  // Twelve characters are eleven two-byte letters and a dot, 11 * 2 + 1 = 23 bytes; in the default
  // page, 437, each byte is a character, so the same limit gives 12.
  EXPECT_EQ(Code_page::utf8().bytes_of_chars(two_byte_letters, 12), 23u);
  EXPECT_EQ(Code_page().bytes_of_chars(two_byte_letters, 12), 12u);
  // A byte that is not valid UTF-8 counts as one character, so A, B and ff make three. Text
  // shorter than the limit gives its whole length, as in the next check.
  EXPECT_EQ(Code_page::utf8().bytes_of_chars("AB\xff\xc3", 3), 3u);
  EXPECT_EQ(Code_page::utf8().bytes_of_chars("short", 12), 5u);
  EXPECT_EQ(utf8(U'\u20ac'), "\xe2\x82\xac");
}

}  // namespace
