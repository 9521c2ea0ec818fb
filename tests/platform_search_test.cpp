// Directory search with attribute 0 in the current directory of a drive
// mapped to a temporary tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support.h"

namespace {

using Found = std::vector<std::pair<std::string, std::uint64_t>>;

Found search(dos::System& sys, const std::string& pattern) {
  Found found;
  dos::Ffblk ffblk;
  for (int done = sys.findfirst(pattern, ffblk, 0); done == 0; done = sys.findnext(ffblk)) {
    found.emplace_back(ffblk.ff_name, ffblk.ff_fsize);
  }
  return found;
}

// A pattern and what a search of it finds.
struct Search_row {
  const char* pattern;
  Found found;
};

void expect_found(dos::System& sys, const std::vector<Search_row>& rows) {
  for (const Search_row& row : rows) {
    SCOPED_TRACE(row.pattern);
    EXPECT_EQ(search(sys, row.pattern), row.found);
  }
}

// C:\FILES holds regular files, two names that differ only in case, a
// directory, dot names, a FIFO and symbolic links of every kind.
class Search : public testing::Test {
 protected:
  void SetUp() override {
    tree.write("FILES/A.TXT", "12345");
    tree.write("FILES/b.txt", "12");
    tree.write("FILES/NOEXT", "1234567");
    tree.write("FILES/LONGFILENAME.TEXT", "123");
    tree.write("FILES/Twin.dat", "1");
    tree.write("FILES/TWIN.DAT", "1234");
    tree.write("FILES/.hidden", "123456");
    tree.write("FILES/.HIDDEN.TXT", "123456");
    tree.dir("FILES/SUBDIR.TXT");
    ASSERT_EQ(::mkfifo(tree.at("FILES/PIPE.TXT").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("A.TXT", tree.at("FILES/LINK.TXT").c_str()), 0);
    ASSERT_EQ(::symlink("SUBDIR.TXT", tree.at("FILES/DIRLINK.TXT").c_str()), 0);
    ASSERT_EQ(::symlink("MISSING", tree.at("FILES/DANGLING.TXT").c_str()), 0);
    sys.emplace(dos::parse_drive_table("C=" + tree.path()));
    ASSERT_EQ(sys->_chdrive(3), 0);
    ASSERT_EQ(sys->chdir("\\FILES"), 0);
  }

  qtest::Temp_tree tree;
  std::optional<dos::System> sys;
};

TEST_F(Search, FindsRegularFilesAndLinksToThemInByteOrder) {
  const std::vector<Search_row> rows = {
      {"*.*", {{"A.TXT", 5}, {"LINK.TXT", 5}, {"LONGFILENAME.TEXT", 3}, {"NOEXT", 7}, {"TWIN.DAT", 4}, {"Twin.dat", 1}, {"b.txt", 2}}},
      {"*.TXT", {{"A.TXT", 5}, {"LINK.TXT", 5}, {"b.txt", 2}}},
      {"*", {{"NOEXT", 7}}},
      {"?.*", {{"A.TXT", 5}, {"b.txt", 2}}},
      {"*.TEX?", {{"LONGFILENAME.TEXT", 3}}},
      {"twin.*", {{"TWIN.DAT", 4}, {"Twin.dat", 1}}},
      {"*.EXE", {}},
      {"*.", {{"NOEXT", 7}}},
  };
  expect_found(*sys, rows);
}

TEST_F(Search, ANameWithoutWildcardsMatchesAtMostOneFile) {
  const std::vector<Search_row> rows = {
      {"A.TXT", {{"A.TXT", 5}}},
      {"a.txt", {{"A.TXT", 5}}},
      {"B.TXT", {{"b.txt", 2}}},
      {"LINK.TXT", {{"LINK.TXT", 5}}},
      {"longfilename.text", {{"LONGFILENAME.TEXT", 3}}},
      // Of two names that differ only in case: the exact one, else the
      // first in byte order.
      {"Twin.dat", {{"Twin.dat", 1}}},
      {"TWIN.DAT", {{"TWIN.DAT", 4}}},
      {"twin.dat", {{"TWIN.DAT", 4}}},
      // Directories, special files, dot names and broken links never match.
      {"SUBDIR.TXT", {}},
      {"DIRLINK.TXT", {}},
      {"PIPE.TXT", {}},
      {"DANGLING.TXT", {}},
      {".hidden", {}},
      {".HIDDEN.TXT", {}},
      {"MISSING.TXT", {}},
      // A trailing dot is an empty extension: the name alone, never a
      // name with an extension.
      {"NOEXT.", {{"NOEXT", 7}}},
      {"noext.", {{"NOEXT", 7}}},
      {"A.", {}},
  };
  expect_found(*sys, rows);
}

// Names of every length from one byte to past what a lookup reads at
// once, and bytes that folding must leave alone: only ASCII letters fold.
TEST_F(Search, ANameOfAnyLengthOrBytesIsFoundByItsFoldOnly) {
  const std::string letters = "QWERTYUIOPASD";
  for (std::size_t n = 1; n <= letters.size(); ++n) tree.write("FILES/" + letters.substr(0, n) + ".X", std::string(n, '1'));
  for (std::size_t n = 1; n <= letters.size(); ++n) tree.write("FILES/N" + letters.substr(0, n - 1), std::string(n, '2'));
  tree.write("FILES/A{B}.TXT", "1");
  tree.write("FILES/A[B].TXT", "12");
  tree.write("FILES/@.TXT", "123");
  tree.write("FILES/`.TXT", "1234");
  tree.write("FILES/\xc3\xa9t\xc3\xa9.txt", "12345");
  tree.write("FILES/ABCDEFGHIJKL", "123456");
  tree.write("FILES/ABCDEFGHIJKLM", "1234567");
  for (std::size_t n = 1; n <= letters.size(); ++n) {
    std::string lower;
    for (char c : letters.substr(0, n)) lower += static_cast<char>(c - 'A' + 'a');
    SCOPED_TRACE(lower);
    EXPECT_EQ(search(*sys, lower + ".x"), (Found{{letters.substr(0, n) + ".X", n}}));
    EXPECT_EQ(search(*sys, "n" + lower.substr(0, n - 1)), (Found{{"N" + letters.substr(0, n - 1), n}}));
  }
  const std::vector<Search_row> rows = {
      {"a{b}.txt", {{"A{B}.TXT", 1}}},
      {"a[b].txt", {{"A[B].TXT", 2}}},
      {"@.txt", {{"@.TXT", 3}}},
      {"`.txt", {{"`.TXT", 4}}},
      {"\xc3\xa9T\xc3\xa9.TXT", {{"\xc3\xa9t\xc3\xa9.txt", 5}}},
      {"\xc3\x89T\xc3\x89.TXT", {}},
      {"abcdefghijkl", {{"ABCDEFGHIJKL", 6}}},
      {"abcdefghijklm", {{"ABCDEFGHIJKLM", 7}}},
      {"abcdefghijk", {}},
      {"abcdefghijklmn", {}},
  };
  expect_found(*sys, rows);
  // A name with a NUL byte in it is no name on disk.
  EXPECT_EQ(search(*sys, std::string("Q.X\0", 4)), Found{});
}

// A name that is no UTF-8 is matched by the pattern's bytes, ignoring
// only the case of ASCII letters, with wildcards as without them and in
// every code page: not by the key of the pattern as decoded, whose bytes
// spell other letters.
TEST_F(Search, ANameThatIsNoUtf8MatchesAWildcardByThePatternsBytes) {
  tree.write("FILES/\xc3\x89\xff.TXT", "1");  // "É" and a byte that is no UTF-8
  tree.write("FILES/\xc3\xa9\xfe.TXT", "12");  // "é" and another
  tree.write("FILES/caf\x82.txt", "123");       // "café" in code page 437 bytes
  const std::vector<Search_row> rows = {
      {"\xc3\x89*.*", {{"\xc3\x89\xff.TXT", 1}}},
      {"\xc3\x89?.txt", {{"\xc3\x89\xff.TXT", 1}}},
      {"\xc3\xa9*.TXT", {{"\xc3\xa9\xfe.TXT", 2}}},
      {"CAF\x82.*", {{"caf\x82.txt", 3}}},
      // "?" is a byte of such a name.
      {"???.TXT", {{"A.TXT", 5}, {"b.txt", 2}, {"\xc3\x89\xff.TXT", 1}, {"\xc3\xa9\xfe.TXT", 2}}},
      {"??.TXT", {{"A.TXT", 5}, {"b.txt", 2}}},
  };
  for (const char* page : {"437", "utf-8", "1252"}) {
    SCOPED_TRACE(page);
    sys->set_code_page(*dos::Code_page::named(page));
    expect_found(*sys, rows);
  }
}

// Every letter of either case at every byte position of a name that a
// lookup reads a word at a time: names of one word, of a whole slot (8.3
// names, two words of which the second is part-used) and longer names of
// two overlapping words and more.  Each is found by its name spelled in
// the other case, and a name with a byte next to the letters there
// instead finds nothing.
TEST_F(Search, EveryLetterOfEitherCaseFoldsAtEveryPositionOfAName) {
  struct Row {
    const char* dir;
    char first;  // the letters of the files' names, then of the searches'
    char searched_first;
  };
  const std::vector<Row> rows = {{"UPPER", 'A', 'a'}, {"LOWER", 'a', 'A'}};
  const std::vector<std::size_t> lengths = {8, 12, 16, 21};
  auto name = [](std::size_t length, std::size_t at, char letter) {
    std::string s(length, '0');
    s[at] = letter;
    return s;
  };
  for (const Row& row : rows) {
    for (std::size_t length : lengths) {
      for (std::size_t at = 0; at < length; ++at) {
        for (int letter = 0; letter < 26; ++letter) {
          tree.write(std::string(row.dir) + "/" + name(length, at, static_cast<char>(row.first + letter)), std::string(length, 'x'));
        }
      }
    }
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dir);
    ASSERT_EQ(sys->chdir(std::string("C:\\") + row.dir), 0);
    for (std::size_t length : lengths) {
      for (std::size_t at = 0; at < length; ++at) {
        for (int letter = 0; letter < 26; ++letter) {
          const std::string file = name(length, at, static_cast<char>(row.first + letter));
          const std::string searched = name(length, at, static_cast<char>(row.searched_first + letter));
          ASSERT_EQ(search(*sys, searched), (Found{{file, length}})) << searched;
        }
        for (char other : {'@', '[', '`', '{'}) {
          ASSERT_EQ(search(*sys, name(length, at, other)), Found{}) << name(length, at, other);
        }
      }
    }
  }
}

TEST_F(Search, ANameWithoutWildcardsFindsTheFileThatOpeningPicks) {
  for (const char* name : {"twin.dat", "Twin.dat", "TWIN.DAT", "tWIN.DAT"}) {
    SCOPED_TRACE(name);
    Found found = search(*sys, name);
    ASSERT_EQ(found.size(), 1u);
    std::unique_ptr<dos::Stream> s = sys->fopen(name, "r");
    ASSERT_NE(s, nullptr);
    std::uint64_t length = 0;
    while (dos::fgetc(*s) != dos::Stream::eof_char) ++length;
    EXPECT_EQ(found[0].second, length);
  }
}

TEST_F(Search, SearchesTheCurrentDirectoryOfTheCurrentDrive) {
  tree.write("OTHER/A.TXT", "123456789");
  ASSERT_EQ(sys->chdir("C:\\OTHER"), 0);
  EXPECT_EQ(search(*sys, "*.*"), (Found{{"A.TXT", 9}}));
}

TEST_F(Search, APatternWithADirectoryPartFindsNothing) {
  for (const char* pattern : {"\\FILES\\A.TXT", "FILES/A.TXT", "C:A.TXT", ""}) {
    SCOPED_TRACE(pattern);
    dos::Ffblk ffblk;
    EXPECT_NE(sys->findfirst(pattern, ffblk, 0), 0);
  }
}

TEST_F(Search, NeverFoundListsTheFilesNoSearchHereReturned) {
  using Names = std::vector<std::string>;
  auto never_found = [](dos::System& sys) {
    Names names{"left from before"};
    EXPECT_EQ(sys.never_found(names), 0);
    return names;
  };
  EXPECT_EQ(never_found(*sys), (Names{"A.TXT", "LINK.TXT", "LONGFILENAME.TEXT", "NOEXT", "TWIN.DAT", "Twin.dat", "b.txt"}));
  search(*sys, "a.txt");
  search(*sys, "twin.dat");  // the first in byte order of the two
  search(*sys, "MISSING.TXT");
  search(*sys, "PIPE.TXT");
  EXPECT_EQ(never_found(*sys), (Names{"LINK.TXT", "LONGFILENAME.TEXT", "NOEXT", "Twin.dat", "b.txt"}));
  search(*sys, "*.TXT");
  search(*sys, "LONGFILENAME.TEXT");
  EXPECT_EQ(never_found(*sys), (Names{"NOEXT", "Twin.dat"}));
  // Another directory has a record of its own.
  tree.write("OTHER/A.TXT", "1");
  ASSERT_EQ(sys->chdir("C:\\OTHER"), 0);
  EXPECT_EQ(never_found(*sys), (Names{"A.TXT"}));
  search(*sys, "*.*");
  EXPECT_EQ(never_found(*sys), Names{});
  ASSERT_EQ(sys->chdir("C:\\FILES"), 0);
  EXPECT_EQ(never_found(*sys), (Names{"NOEXT", "Twin.dat"}));
}

TEST_F(Search, FindnextAfterTheLastMatchKeepsFailing) {
  dos::Ffblk ffblk;
  ASSERT_EQ(sys->findfirst("A.TXT", ffblk, 0), 0);
  EXPECT_NE(sys->findnext(ffblk), 0);
  EXPECT_NE(sys->findnext(ffblk), 0);
}

}  // namespace
