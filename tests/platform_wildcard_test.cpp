// DOS wildcard matching of host names, part by part.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wildcard.h"

namespace {

TEST(Wild_match, ComparesNameAndExtensionPartsInTheDosManner) {
  struct Row {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const std::vector<Row> rows = {
      // A pattern without a dot has an empty extension.
      {"*", "TEST.EXE", false},
      {"*", "TEST", true},
      {"*.*", "TEST", true},
      {"*.*", "TEST.EXE", true},
      {"*.", "TEST", true},
      {"*.", "TEST.EXE", false},
      {"TEST", "TEST.EXE", false},
      {"*.EXE", "TEST.EXE", true},
      {"*.EXE", "TEST.COM", false},
      // What follows a "*" in its part is ignored.
      {"T*X.EXE", "TEST.EXE", true},
      {"*Z.EXE", "TEST.EXE", true},
      {"TEST.E*Q", "TEST.EXE", true},
      {"A*", "TEST", false},
      // "?" is any one character, or none at the end of its part.
      {"TEST?", "TEST", true},
      {"TEST?", "TESTS", true},
      {"TEST?", "TESTSS", false},
      {"TES??", "TES", true},
      {"T?ST", "TST", false},
      {"T?ST", "TXST", true},
      {"?.EXE", ".EXE", true},
      {"TEST.EX?", "TEST.EX", true},
      {"TEST.EX?", "TEST.EXE", true},
      {"TEST.E?", "TEST.EXE", false},
      {"????????.???", "TEST.EXE", true},
      {"???", "TEST", false},
      // Parts longer than 8 and 3 characters are compared whole.
      {"LONGFILENAME.*", "longfilename.text", true},
      {"LONGFILENAM?.HTML", "LongFileNamX.html", true},
      {"LONGFILENAM.HTML", "LONGFILENAME.HTML", false},
      {"*.HTM", "index.html", false},
      {"*.HTM?", "index.html", true},
      {"????????.*", "LONGFILENAME.TXT", false},
      // The extension is what follows the last dot.
      {"*.GZ", "archive.tar.gz", true},
      {"*.TAR", "archive.tar.gz", false},
      {"ARCHIVE.TAR.*", "archive.tar.gz", true},
      // Letter case does not count.
      {"test.exe", "TEST.EXE", true},
      {"T*.e?e", "test.EXE", true},
      {"tESt", "TesT", true},
      {"TEST.EXE", "TEST.EXF", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " against " + row.name);
    EXPECT_EQ(dos::wild_match(row.pattern, row.name), row.matches);
  }
}

TEST(Wild_match, KnowsWhichPatternsHoldWildcards) {
  struct Row {
    const char* pattern;
    bool wild;
  };
  const std::vector<Row> rows = {
      {"TEST.EXE", false}, {"*.EXE", true}, {"TEST.EX?", true}, {"", false}, {"A.B.C", false},
      // Longer names, a wildcard at either side of an eight-byte word's
      // end, and bytes one off a wildcard's, with and without the high bit.
      {"ABCDEFG*.TXT", true}, {"ABCDEFGH?TXT", true}, {"LONGFILENAME.TX?", true}, {"LONGFILENAME.TEXT", false},
      {"A+)>@B.C+)>@", false}, {"\xaa\xbf\xea\xff.TXT.LONG", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    EXPECT_EQ(dos::has_wildcards(row.pattern), row.wild);
  }
}

// Where both are UTF-8 a character is a code point, so "?" stands for
// a two-byte letter as for an ASCII one; else a byte, as before.
TEST(Wild_match, CountsCharactersOfUtf8AndBytesOfTheRest) {
  struct Row {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const std::vector<Row> rows = {
      {"caf?.txt", "caf\u00e9.txt", true},
      {"CAF?.TXT", "caf\u00e9.txt", true},
      {"caf?.txt", "caf\u00e9s.txt", false},
      {"??.txt", "\u00e9.txt", true},
      {"?.txt", "\u044f\u044f.txt", false},
      {"\u00e9*.*", "\u00e9t\u00e9.doc", true},
      {"\u00e9*.*", "et\u00e9.doc", false},
      {"*.?", "a.\u20ac", true},
      // A name that is no UTF-8 is matched a byte at a time.
      {"caf?.txt", "caf\x82.txt", true},
      {"caf?.txt", "caf\xc3\xa9\x82.txt", false},
      {"caf??.txt", "caf\xc3\xa9\x82.txt", false},
      {"caf???.txt", "caf\xc3\xa9\x82.txt", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " against " + row.name);
    EXPECT_EQ(dos::wild_match(row.pattern, row.name), row.matches);
  }
}

}  // namespace

// A pattern's key against a name in UTF-8: "?" is one character of the
// name as composed, whatever its key holds, and the rest of the pattern
// matches by keys, ignoring letter case and composition.
TEST(Wild_match_composed, CountsCharactersOfTheNameAsComposed) {
  struct Row {
    const char* key;
    const char* name;
    bool matches;
  };
  const std::vector<Row> rows = {
      // The key of a capital dotted I is "i" and a combining dot.
      {"?.TXT", "\u0130.TXT", true},
      {"?\u0307.TXT", "\u0130.TXT", false},
      {"A?B.*", "a\u0130b.txt", true},
      {"i\u0307.TXT", "\u0130.TXT", true},
      {"i\u0307?.TXT", "\u0130x.TXT", true},
      {"?i\u0307.TXT", "x\u0130.TXT", true},
      // The key of alpha with ypogegrammeni is alpha and iota.
      {"?.txt", "\u1fb3.txt", true},
      {"?\u03b9.txt", "\u1fb3.txt", false},
      // W and a combining ring are two characters, their key one.
      {"?.txt", "W\u030a.txt", false},
      {"??.txt", "W\u030a.txt", true},
      {"\u1e98.txt", "W\u030a.txt", true},
      // A decomposed letter is one character composed.
      {"?.txt", "e\u0301.txt", true},
      {"caf?.txt", "CAF\u00c9.TXT", true},
      {"caf?.txt", "CAFE\u0301.TXT", true},
      {"caf\u00e9.*", "CAFE\u0301.TXT", true},
      {"e?.txt", "\u00e9.txt", false},
      {"\u00e9*.*", "\u00c9T\u00c9.DOC", true},
      {"\u00e9*.*", "ET\u00c9.DOC", false},
      {"*.*", "\u00e9", true},
      {"*", "\u00e9.txt", false},
      {"?", "\u00e9", true},
      {"\u00e9?", "\u00c9", true},
      {"\u00e9", "\u00c9\u00c9", false},
      {"\u044f*.TXT", "\u042f\u041d\u0412.txt", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " against " + row.name);
    EXPECT_EQ(dos::wild_match_composed(row.key, row.name), row.matches);
  }
}
