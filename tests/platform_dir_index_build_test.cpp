// The index of a large directory, which several threads build, answers
// every search as the index that one thread builds does, and finds every
// file of the directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dir_index.h"
#include "tests/index_matches.h"
#include "tests/support.h"

namespace {

using qtest::Matches;
using qtest::plain;

constexpr int files = 40'000;  // enough to be built in parts

// Files of lengths that tell them apart, every hundredth with two more
// spellings of its name in other letter cases (a chain of one folded
// name), and names in UTF-8 that fold and compose.
class Index_build : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new qtest::Temp_tree;
    tree_->dir("FILES");
    for (int i = 0; i < files; ++i) {
      const std::string n = std::to_string(i);
      tree_->sized("FILES/N" + n + ".DAT", static_cast<std::uint64_t>(i));
      if (i % 100 == 0) {
        tree_->sized("FILES/n" + n + ".dat", static_cast<std::uint64_t>(files + i));
        tree_->sized("FILES/N" + n + ".Dat", static_cast<std::uint64_t>(2 * files + i));
      }
      if (i % 1000 == 0) tree_->sized("FILES/\xc3\x89t\xc3\xa9" + n + ".TXT", 7);
    }
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }

  static std::vector<std::string> patterns() {
    std::vector<std::string> out;
    for (int i = 0; i < files; ++i) {
      const std::string n = std::to_string(i);
      out.push_back("n" + n + ".DaT");
      if (i % 100 == 0) {
        out.push_back("n" + n + ".dat");
        out.push_back("N" + n + ".Dat");
        out.push_back("GONE" + n + ".DAT");
      }
      if (i % 1000 == 0) out.push_back("\xc3\xa9t\xc3\xa9" + n + ".txt");
    }
    for (const char* p : {"N1?.DAT", "N3999*.*", "*.TXT", "N4000?.DAT"}) out.push_back(p);
    return out;
  }

  static qtest::Temp_tree* tree_;
};

qtest::Temp_tree* Index_build::tree_ = nullptr;

TEST_F(Index_build, AnswersAsTheIndexOneThreadBuilds) {
  dos::Dir_index one(tree_->at("FILES"), nullptr, {}, 1);
  ASSERT_EQ(one.error(), 0);
  one.set_code_page(dos::Code_page::utf8());
  const std::vector<std::string> wanted = patterns();
  std::vector<Matches> expected;
  std::vector<dos::Dir_index::Match> found;
  for (const std::string& p : wanted) {
    ASSERT_EQ(one.find(p, found), 0) << p;
    expected.push_back(plain(found));
  }
  for (unsigned builders : {2u, 7u, 64u}) {
    dos::Dir_index many(tree_->at("FILES"), nullptr, {}, builders);
    ASSERT_EQ(many.error(), 0);
    many.set_code_page(dos::Code_page::utf8());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      ASSERT_EQ(many.find(wanted[i], found), 0) << wanted[i];
      ASSERT_EQ(plain(found), expected[i]) << wanted[i] << " with " << builders << " builders";
    }
  }
}

TEST_F(Index_build, FindsEveryFileAndPicksTheExactSpelling) {
  dos::Dir_index index(tree_->at("FILES"), nullptr, {}, 7);
  ASSERT_EQ(index.error(), 0);
  std::vector<dos::Dir_index::Match> found;
  for (int i = 0; i < files; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(index.find("n" + n + ".daT", found), 0);
    // Of the spellings of one folded name, the first in byte order.
    ASSERT_EQ(plain(found), (Matches{{"N" + n + ".DAT", i}})) << n;
    if (i % 100 != 0) continue;
    ASSERT_EQ(index.find("n" + n + ".dat", found), 0);
    ASSERT_EQ(plain(found), (Matches{{"n" + n + ".dat", files + i}})) << n;
    ASSERT_EQ(index.find("N" + n + ".Dat", found), 0);
    ASSERT_EQ(plain(found), (Matches{{"N" + n + ".Dat", 2 * files + i}})) << n;
  }
}

}  // namespace
