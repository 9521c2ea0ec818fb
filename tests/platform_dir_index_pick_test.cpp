// Which of the names of one fold a search without wildcards finds: the
// pick is made among the regular files (and links to them) that are not
// hidden; the name of the pattern's very bytes first, then one that is
// the same text composed otherwise, then one of the same fold, the first
// in byte order among equals.  find and find_each pick alike.  And the
// index of many spellings of one name, built by one thread or several.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dir_index.h"
#include "tests/index_matches.h"
#include "tests/support.h"

namespace {

using qtest::Matches;
using qtest::plain;

enum class Kind { file, dir, fifo, file_link, dir_link, dangling_link };

struct Entry {
  std::string name;
  Kind kind = Kind::file;
};

struct Pick_case {
  std::string name;
  std::vector<Entry> entries;  // the regular files of size 1, 2, 4, ... in turn
  std::string pattern;
  std::string found;  // the name found, "" for none
  bool cp437 = false;
  std::string hidden = {};
};

void PrintTo(const Pick_case& c, std::ostream* os) { *os << c.name; }

const std::vector<Pick_case> pick_cases = {
    // Of a name's twins, those that a search never finds stand aside.
    {"DirectoryOfThePatternsSpelling", {{"abc.txt", Kind::dir}, {"ABC.TXT"}}, "abc.txt", "ABC.TXT"},
    {"FifoOfThePatternsSpelling", {{"abc.txt", Kind::fifo}, {"ABC.TXT"}}, "abc.txt", "ABC.TXT"},
    {"LinkToADirectoryOfThePatternsSpelling", {{"abc.txt", Kind::dir_link}, {"ABC.TXT"}}, "abc.txt", "ABC.TXT"},
    {"DanglingLinkOfThePatternsSpelling", {{"abc.txt", Kind::dangling_link}, {"ABC.TXT"}}, "abc.txt", "ABC.TXT"},
    {"LinkToAFileOfThePatternsSpelling", {{"abc.txt", Kind::file_link}, {"ABC.TXT"}}, "abc.txt", "abc.txt"},
    {"FirstInByteOrderADirectory", {{"ABC.TXT", Kind::dir}, {"Abc.txt"}, {"abc.TXT"}}, "aBC.txt", "Abc.txt"},
    {"OnlyDirectories", {{"abc.txt", Kind::dir}, {"ABC.TXT", Kind::dir}}, "abc.txt", ""},
    {"DecomposedDirectoryBesideComposedFile", {{"e\u0301.TXT", Kind::dir}, {"\u00e9.TXT"}}, "e\u0301.TXT", "\u00e9.TXT"},
    {"ComposedDirectoryBesideDecomposedFile", {{"\u00e9.TXT", Kind::dir}, {"e\u0301.txt"}}, "\u00e9.TXT", "e\u0301.txt"},
    {"HiddenStandsAside", {{"abc.txt"}, {"ABC.TXT"}}, "abc.txt", "ABC.TXT", false, "abc.txt"},
    // The same bytes first, then the same text composed otherwise, then
    // the same fold.
    {"ComposedBytesWinOverDecomposed", {{"e\u0301.TXT"}, {"\u00e9.TXT"}}, "\u00e9.TXT", "\u00e9.TXT"},
    {"DecomposedBytesWinOverComposed", {{"\u03ac.TXT"}, {"\u03b1\u0301.TXT"}}, "\u03b1\u0301.TXT", "\u03b1\u0301.TXT"},
    {"ComposedOtherwiseWinsOverOtherCase", {{"\u0386.TXT"}, {"\u03b1\u0301.TXT"}}, "\u03ac.TXT", "\u03b1\u0301.TXT"},
    {"KelvinSignIsTheLetterComposedOtherwise", {{"k.txt"}, {"\u212a.TXT"}}, "K.TXT", "\u212a.TXT"},
    {"ExactBytesWinOverKelvinSign", {{"K.TXT"}, {"\u212a.TXT"}}, "K.TXT", "K.TXT"},
    {"OtherCaseInByteOrder", {{"\u00c9.TXT"}, {"\u00e9.txt"}}, "\u00e9.TxT", "\u00c9.TXT"},
    {"DecodedBytesWinOverDecomposed", {{"e\u0301.TXT"}, {"\u00e9.TXT"}}, "\x82.TXT", "\u00e9.TXT", true},
    {"DecodedComposedOtherwiseWinsOverOtherCase", {{"\u00c9.TXT"}, {"e\u0301.TXT"}}, "\x82.TXT", "e\u0301.TXT", true},
};

class Pick : public testing::TestWithParam<Pick_case> {};

TEST_P(Pick, FindAndFindEachPickTheSameFile) {
  const Pick_case& c = GetParam();
  qtest::Temp_tree tree;
  tree.dir("FILES");
  tree.dir("ELSEWHERE/DIR");
  tree.write("ELSEWHERE/FILE", "1234567");
  Matches expected;
  std::uint64_t size = 1;
  for (const Entry& e : c.entries) {
    const std::string path = tree.at("FILES/" + e.name);
    switch (e.kind) {
      case Kind::file:
        tree.sized("FILES/" + e.name, size);
        if (e.name == c.found) expected.emplace_back(e.name, size);
        size *= 2;
        break;
      case Kind::dir:
        tree.dir("FILES/" + e.name);
        break;
      case Kind::fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
      case Kind::file_link:
        ASSERT_EQ(::symlink(tree.at("ELSEWHERE/FILE").c_str(), path.c_str()), 0);
        if (e.name == c.found) expected.emplace_back(e.name, 7);
        break;
      case Kind::dir_link:
        ASSERT_EQ(::symlink(tree.at("ELSEWHERE/DIR").c_str(), path.c_str()), 0);
        break;
      case Kind::dangling_link:
        ASSERT_EQ(::symlink(tree.at("ELSEWHERE/NOTHING").c_str(), path.c_str()), 0);
        break;
    }
  }
  ASSERT_EQ(expected.size(), c.found.empty() ? 0u : 1u);
  dos::Dir_index index(tree.at("FILES"), nullptr, [&](const dos::host::Dir&, const dos::Dir_index::Match& m) {
    return m.name == c.hidden;
  });
  ASSERT_EQ(index.error(), 0);
  if (!c.cp437) index.set_code_page(dos::Code_page::utf8());
  std::vector<dos::Dir_index::Match> found;
  EXPECT_EQ(index.find(c.pattern, found), 0);
  EXPECT_EQ(plain(found), expected);
  // In a batch, the pattern beside others.
  const std::vector<std::string> patterns = {"NONE.TXT", c.pattern, "OTHER.TXT"};
  std::vector<dos::Dir_index::Lookup> lookups;
  for (const std::string& p : patterns) lookups.push_back(index.prefetch(p));
  std::vector<dos::Dir_index::Answer> answers(lookups.size());
  index.find_each(lookups, answers);
  EXPECT_EQ(answers[1].error, 0);
  EXPECT_EQ(plain(answers[1].found), expected);
}

INSTANTIATE_TEST_SUITE_P(EachCase, Pick, testing::ValuesIn(pick_cases),
                         [](const auto& info) { return info.param.name; });

// Spellings in letter case of one long name, one for each number below
// 2^16 whose bits say which letters are capitals, but for every fifth;
// every seventh a directory.  Enough names for the table to be built by
// several threads.
class Many_twins : public testing::Test {
 protected:
  static constexpr unsigned letters = 16;
  static constexpr std::uint32_t spellings = 1u << letters;

  static std::string spelling(std::uint32_t i) {
    std::string name = "manytwinsofaname";
    for (unsigned j = 0; j < letters; ++j) {
      if (i >> j & 1) name[j] = static_cast<char>(name[j] - 'a' + 'A');
    }
    return name + ".dat";
  }
  static bool present(std::uint32_t i) { return i % 5 != 2; }
  static bool is_dir(std::uint32_t i) { return i % 7 == 1; }

  static void SetUpTestSuite() {
    tree_ = new qtest::Temp_tree;
    tree_->dir("FILES");
    for (std::uint32_t i = 0; i < spellings; ++i) {
      if (!present(i)) continue;
      if (is_dir(i)) {
        tree_->dir("FILES/" + spelling(i));
      } else {
        tree_->sized("FILES/" + spelling(i), i);
      }
    }
    tree_->sized("FILES/OTHER.TXT", 3);
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }

  static qtest::Temp_tree* tree_;
};

qtest::Temp_tree* Many_twins::tree_ = nullptr;

TEST_F(Many_twins, EachSpellingFindsItselfElseTheFirstFileInByteOrder) {
  std::uint32_t first_file = spellings;  // the file first in byte order
  std::uint32_t files = 0;
  for (std::uint32_t i = 0; i < spellings; ++i) {
    if (!present(i) || is_dir(i)) continue;
    ++files;
    if (first_file == spellings || spelling(i) < spelling(first_file)) first_file = i;
  }
  // The all-capital spelling, the first in byte order, is a directory.
  ASSERT_TRUE(is_dir(spellings - 1) && present(spellings - 1));
  for (unsigned builders : {1u, 4u}) {
    SCOPED_TRACE(builders);
    const dos::Dir_index index(tree_->at("FILES"), nullptr, {}, builders);
    ASSERT_EQ(index.error(), 0);
    std::vector<std::string> patterns;
    Matches expected;
    for (std::uint32_t i = 0; i < spellings; i += 257) {
      patterns.push_back(spelling(i));
      const std::uint32_t file = present(i) && !is_dir(i) ? i : first_file;
      expected.emplace_back(spelling(file), file);
    }
    std::vector<dos::Dir_index::Lookup> lookups;
    for (const std::string& p : patterns) lookups.push_back(index.prefetch(p));
    std::vector<dos::Dir_index::Answer> answers(lookups.size());
    index.find_each(lookups, answers);
    std::vector<dos::Dir_index::Match> found;
    for (std::size_t k = 0; k < patterns.size(); ++k) {
      SCOPED_TRACE(patterns[k]);
      ASSERT_EQ(index.find(patterns[k], found), 0);
      EXPECT_EQ(plain(found), Matches{expected[k]});
      EXPECT_EQ(plain(answers[k].found), plain(found));
    }
    ASSERT_EQ(index.find("MANYTWINSOFANAME.*", found), 0);
    EXPECT_EQ(found.size(), files);
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; }));
    ASSERT_EQ(index.find("other.txt", found), 0);
    EXPECT_EQ(plain(found), (Matches{{"OTHER.TXT", 3}}));
  }
}

}  // namespace
