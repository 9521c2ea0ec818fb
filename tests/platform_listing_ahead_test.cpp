// A directory listed ahead of its searches, on threads of their own,
// answers them as one listed at its first search does, fails them alike,
// and shows nothing of itself otherwise; a listing given up stops.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/background_listing.h"
#include "platform/dir_index.h"
#include "platform/system.h"
#include "tests/support.h"

namespace {

// What the searches of D:\FILES a run makes tell: each match with its
// length, and the files no search found.
std::vector<std::string> searched(dos::System& sys) {
  std::vector<std::string> seen;
  std::vector<std::string> names(20, "NONE.TXT");
  names.push_back("a.txt");
  names.push_back("*.TXT");
  std::size_t next = 0;
  dos::System::Search_report report;
  report.listed = [&](int listed) { seen.push_back("listed " + std::to_string(listed)); };
  report.found = [&](const dos::Ffblk& f) { seen.push_back(f.ff_name + " " + std::to_string(f.ff_fsize)); };
  report.searched = [&](const std::string& name, std::size_t matched, int error) {
    if (matched != 0 || error != 0) seen.push_back(name + ": " + std::to_string(matched) + ", " + std::to_string(error));
  };
  sys.search_in_order([&](std::string& name) { return next < names.size() && (name = names[next++], true); }, report);
  std::vector<std::string> unfound;
  seen.push_back("never found: " + std::to_string(sys.never_found(unfound)));
  for (const std::string& name : unfound) seen.push_back(name);
  return seen;
}

class Listing_ahead : public testing::Test {
 protected:
  void SetUp() override {
    tree.write("c/LIST.TXT", "");
    tree.write("d/FILES/A.TXT", "12345");
    tree.write("d/FILES/b.txt", "12");
    tree.write("d/FILES/OTHER.DAT", "1");
  }

  // A system on C: with threads, D:\FILES listed ahead by way of path
  // (with error() ENOENT before, which must stay), then entered.
  std::optional<std::vector<std::string>> run(unsigned threads, const std::string& path, int listing_fault = 0) {
    dos::System sys(dos::parse_drive_table("C=" + tree.at("c") + ";D=" + tree.at("d")), threads);
    if (listing_fault != 0) sys.faults().fail(dos::Faults::listing, listing_fault);
    EXPECT_NE(sys.chdir("D:\\NOPE"), 0);
    EXPECT_EQ(sys.error(), ENOENT);
    sys.list_ahead(path);
    EXPECT_EQ(sys.error(), ENOENT) << path;
    if (sys._chdrive(4) != 0 || sys.chdir("\\FILES") != 0) return std::nullopt;
    return searched(sys);
  }

  qtest::Temp_tree tree;
};

TEST_F(Listing_ahead, AnswersAsTheListingAtTheFirstSearch) {
  const std::vector<std::string> expected = {"listed 0", "A.TXT 5",   "a.txt: 1, 0", "A.TXT 5",  "b.txt 2",
                                             "*.TXT: 2, 0", "never found: 0", "OTHER.DAT"};
  for (unsigned threads : {1u, 2u, 4u}) {
    EXPECT_EQ(run(threads, "D:\\FILES"), expected) << threads << " threads";
    EXPECT_EQ(run(threads, "d:\\files\\"), expected) << threads << " threads";
  }
}

TEST_F(Listing_ahead, APathThatNamesNoDirectoryListsNothing) {
  for (unsigned threads : {1u, 4u}) {
    for (const char* path : {"D:\\NOPE", "E:\\FILES", "D:\\FILES\\A.TXT", "D:\\FILES\\A.TXT\\B", ""}) {
      ASSERT_TRUE(run(threads, path).has_value()) << path;
      EXPECT_EQ(run(threads, path)->front(), "listed 0") << path;
    }
  }
}

TEST_F(Listing_ahead, AFailedListingFailsTheFirstSearchThere) {
  const std::vector<std::string> expected = {"listed 5", "NONE.TXT: 0, 5", "never found: -1"};
  for (unsigned threads : {1u, 2u, 4u}) {
    std::optional<std::vector<std::string>> seen = run(threads, "D:\\FILES", 1);
    ASSERT_TRUE(seen.has_value());
    // Every search fails alike: the first and the last tell enough.
    ASSERT_GE(seen->size(), 3u);
    EXPECT_EQ((std::vector<std::string>{seen->front(), (*seen)[1], seen->back()}), expected) << threads << " threads";
  }
}

TEST(Background_listing, HandsOverTheIndexOrWhatMakingItThrew) {
  qtest::Temp_tree tree;
  tree.write("FILES/A.TXT", "12345");
  const std::string dir = tree.at("FILES");
  dos::Background_listing listing(dir, [&dir](const std::atomic<bool>& abandoned) {
    return std::make_unique<dos::Dir_index>(dir, nullptr, dos::Dir_index::Hidden{}, 2, &abandoned);
  });
  EXPECT_EQ(listing.host_dir(), dir);
  std::unique_ptr<dos::Dir_index> index = listing.take();
  EXPECT_TRUE(listing.done());
  std::vector<dos::Dir_index::Match> found;
  ASSERT_EQ(index->find("a.txt", found), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 5u);

  dos::Background_listing failing(dir, [](const std::atomic<bool>&) -> std::unique_ptr<dos::Dir_index> {
    throw std::runtime_error("cannot list");
  });
  EXPECT_THROW(failing.take(), std::runtime_error);
}

TEST(Background_listing, OneNeverTakenIsGivenUp) {
  qtest::Temp_tree tree;
  tree.dir("FILES");
  std::atomic<bool> told{false};
  {
    dos::Background_listing listing(tree.at("FILES"), [&told](const std::atomic<bool>& abandoned) {
      // Bounded, so that a listing never told fails the test, not hangs it.
      for (int i = 0; i < 10'000 && !abandoned.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      told = abandoned.load();
      return std::unique_ptr<dos::Dir_index>();
    });
  }
  EXPECT_TRUE(told);
}

TEST(Background_listing, AnIndexAbandonedStopsListing) {
  qtest::Temp_tree tree;
  for (int i = 0; i < 100; ++i) tree.write("FILES/F" + std::to_string(i), "");
  const std::atomic<bool> abandoned{true};
  for (unsigned builders : {1u, 2u}) {
    EXPECT_THROW(dos::Dir_index(tree.at("FILES"), nullptr, {}, builders, &abandoned), dos::Dir_index::Abandoned)
        << builders << " builders";
  }
}

}  // namespace
