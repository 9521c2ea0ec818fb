// Searches announced ahead and answered by a pool of threads give what the
// same searches give on the spot, in the order they are taken.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/dir_index.h"
#include "platform/search_ahead.h"
#include "tests/index_matches.h"
#include "tests/support.h"

namespace {

using qtest::Matches;
using qtest::plain;

// 2,000 files, each of its own length, two names that differ only in
// letter case, a directory and a dot name; patterns that name each file in
// the other case, names that are missing, wildcards, and repeats.
class Ahead_tree : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new qtest::Temp_tree;
    for (int i = 0; i < 2000; ++i) tree_->sized("FILES/F" + std::to_string(i) + ".DAT", static_cast<std::uint64_t>(i));
    tree_->sized("FILES/Twin.txt", 5000);
    tree_->sized("FILES/TWIN.TXT", 6000);
    tree_->dir("FILES/SUB.DAT");
    tree_->sized("FILES/.F1.DAT", 7000);
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }

  static std::vector<std::string> patterns() {
    std::vector<std::string> out;
    for (int i = 0; i < 2000; ++i) {
      out.push_back("f" + std::to_string(i) + ".dat");
      if (i % 7 == 0) out.push_back("GONE" + std::to_string(i) + ".DAT");
      if (i % 97 == 0) out.push_back("F" + std::to_string(i / 97) + "?.DAT");
      if (i % 500 == 0) out.push_back("F1*.*");
    }
    for (const char* p : {"twin.txt", "Twin.txt", "TWIN.TXT", "SUB.DAT", ".F1.DAT", "F1.DAT", "F1.DAT"}) out.push_back(p);
    return out;
  }

  static qtest::Temp_tree* tree_;
};

qtest::Temp_tree* Ahead_tree::tree_ = nullptr;

class Ahead : public Ahead_tree, public testing::WithParamInterface<std::tuple<unsigned, std::size_t>> {};

TEST_P(Ahead, AnswersAsTheSearchOnTheSpot) {
  const auto [threads, room] = GetParam();
  dos::Dir_index index(tree_->at("FILES"), nullptr);
  const std::vector<std::string> all = patterns();
  // threads in the pool, and the asker's.
  dos::Search_ahead ahead(dos::Thread_count::fixed(threads + 1), room);
  ASSERT_EQ(ahead.room(), room);

  std::size_t announced = 0;
  std::vector<dos::Dir_index::Match> found;
  std::vector<dos::Dir_index::Match> on_the_spot;
  std::size_t matched = 0;
  for (std::size_t taken = 0; taken < all.size(); ++taken) {
    while (announced < all.size() && announced - taken < room) ASSERT_TRUE(ahead.queue(index, all[announced++]));
    int error = -1;
    ASSERT_TRUE(ahead.take(index, all[taken], found, error)) << all[taken];
    EXPECT_EQ(error, index.find(all[taken], on_the_spot)) << all[taken];
    ASSERT_EQ(plain(found), plain(on_the_spot)) << all[taken];
    matched += found.size();
  }
  // Each of the 2,000 files once, the wildcards and the twins besides.
  EXPECT_GT(matched, 2000u);
}

INSTANTIATE_TEST_SUITE_P(Pools, Ahead,
                         testing::Combine(testing::Values(1u, 2u, 4u, 8u), testing::Values(std::size_t{1}, 7, 256)),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "Threads" +
                                  std::to_string(std::get<1>(info.param)) + "Ahead";
                         });

TEST_F(Ahead_tree, RefusesMoreThanItsRoom) {
  dos::Dir_index index(tree_->at("FILES"), nullptr);
  dos::Search_ahead ahead(dos::Thread_count::fixed(3), 3);
  EXPECT_TRUE(ahead.queue(index, "F1.DAT"));
  EXPECT_TRUE(ahead.queue(index, "F2.DAT"));
  EXPECT_TRUE(ahead.queue(index, "F3.DAT"));
  EXPECT_FALSE(ahead.queue(index, "F4.DAT"));

  std::vector<dos::Dir_index::Match> found;
  int error = -1;
  ASSERT_TRUE(ahead.take(index, "F1.DAT", found, error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(plain(found), (Matches{{"F1.DAT", 1}}));
  EXPECT_TRUE(ahead.queue(index, "F4.DAT"));
}

// A search taken that was not the next announced drops those before it;
// one never announced leaves the queue empty, and later ones still come.
TEST_F(Ahead_tree, SearchesGivenUpAreDropped) {
  dos::Dir_index index(tree_->at("FILES"), nullptr);
  dos::Search_ahead ahead(dos::Thread_count::fixed(5), 16);
  for (const char* p : {"F1.DAT", "F2.DAT", "F3.DAT"}) ASSERT_TRUE(ahead.queue(index, p));
  std::vector<dos::Dir_index::Match> found;
  int error = -1;

  ASSERT_TRUE(ahead.take(index, "F3.DAT", found, error));
  EXPECT_EQ(plain(found), (Matches{{"F3.DAT", 3}}));
  EXPECT_FALSE(ahead.take(index, "F1.DAT", found, error));

  for (const char* p : {"F5.DAT", "F6.DAT"}) ASSERT_TRUE(ahead.queue(index, p));
  EXPECT_FALSE(ahead.take(index, "F9.DAT", found, error));
  // Both places are free again, even if a thread was still at them.
  for (int i = 10; i < 26; ++i) ASSERT_TRUE(ahead.queue(index, "F" + std::to_string(i) + ".DAT"));
  for (int i = 10; i < 26; ++i) {
    ASSERT_TRUE(ahead.take(index, "F" + std::to_string(i) + ".DAT", found, error));
    EXPECT_EQ(plain(found), (Matches{{"F" + std::to_string(i) + ".DAT", static_cast<std::uint64_t>(i)}}));
  }
}

// Searches with wildcards may each match the whole directory: the answers
// waiting to be taken hold no more than one of them at a time, however far
// the pool could get while the asker is elsewhere, and the answers are
// still those of the searches on the spot.
TEST_F(Ahead_tree, AnswersWaitingHoldOneWildcardSearchAtATime) {
  dos::Dir_index index(tree_->at("FILES"), nullptr);
  dos::Search_ahead ahead(dos::Thread_count::fixed(9), 256);
  std::vector<std::string> all;
  for (int i = 0; i < 100; ++i) all.push_back(i % 3 == 2 ? "F" + std::to_string(i) + ".DAT" : "*.DAT");
  for (const std::string& p : all) ASSERT_TRUE(ahead.queue(index, p));
  // Long enough for the pool to answer every search it would.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<dos::Dir_index::Match> found;
  std::vector<dos::Dir_index::Match> on_the_spot;
  for (const std::string& p : all) {
    int error = -1;
    ASSERT_TRUE(ahead.take(index, p, found, error)) << p;
    EXPECT_EQ(error, index.find(p, on_the_spot)) << p;
    ASSERT_EQ(plain(found), plain(on_the_spot)) << p;
  }
  EXPECT_GT(ahead.most_held(), 0u);
  EXPECT_LE(ahead.most_held(), 2002u);  // the files and the twins
}

// Searches of another directory's index are told apart by their index.
TEST_F(Ahead_tree, TellsIndexesApart) {
  qtest::Temp_tree other;
  other.sized("F1.DAT", 11111);
  dos::Dir_index here(tree_->at("FILES"), nullptr);
  dos::Dir_index there(other.path(), nullptr);
  dos::Search_ahead ahead(dos::Thread_count::fixed(3), 4);
  ASSERT_TRUE(ahead.queue(here, "F1.DAT"));
  ASSERT_TRUE(ahead.queue(there, "F1.DAT"));
  std::vector<dos::Dir_index::Match> found;
  int error = -1;

  ASSERT_TRUE(ahead.take(here, "F1.DAT", found, error));
  EXPECT_EQ(plain(found), (Matches{{"F1.DAT", 1}}));
  ASSERT_TRUE(ahead.take(there, "F1.DAT", found, error));
  EXPECT_EQ(plain(found), (Matches{{"F1.DAT", 11111}}));
}

}  // namespace
