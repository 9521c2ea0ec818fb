// A batch of searches answers each as the same search made alone does,
// its status queries made in the same order; a series of searches made
// without a pool of threads, a batch at a time, reports what findfirst
// and findnext report for each name in turn.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dir_index.h"
#include "platform/system.h"
#include "tests/index_matches.h"
#include "tests/support.h"

namespace {

using qtest::plain;

// 300 files, two pairs of twins that differ in letter case, a long name,
// an accented one, a directory and a dot name; two of the files hidden.
class Batch_tree : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new qtest::Temp_tree;
    for (int i = 0; i < 300; ++i) tree_->sized("FILES/F" + std::to_string(i) + ".DAT", static_cast<std::uint64_t>(i));
    tree_->sized("FILES/Twin.txt", 5000);
    tree_->sized("FILES/TWIN.TXT", 6000);
    tree_->sized("FILES/Pair.txt", 5500);
    tree_->sized("FILES/PAIR.TXT", 6500);
    tree_->sized("FILES/a rather long name.text", 7000);
    tree_->sized("FILES/\xc3\x9c" "ber.txt", 8000);  // "Über.txt" in UTF-8
    tree_->dir("FILES/SUB.DAT");
    tree_->sized("FILES/.F1.DAT", 9000);
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }

  // Each file in the other letter case, names that are missing,
  // wildcards, the twins in three spellings, the other pair by the name
  // of its second in byte order, the long and the accented name (in code
  // page 437 and in UTF-8), the directory, the dot name and the hidden
  // files.
  static std::vector<std::string> patterns() {
    std::vector<std::string> out;
    for (int i = 0; i < 300; ++i) {
      out.push_back("f" + std::to_string(i) + ".dat");
      if (i % 7 == 0) out.push_back("GONE" + std::to_string(i) + ".DAT");
      if (i % 97 == 0) out.push_back("F" + std::to_string(i / 97) + "?.DAT");
      if (i % 150 == 0) out.push_back("*.TXT");
    }
    for (const char* p : {"twin.txt", "Twin.txt", "TWIN.TXT", "Pair.txt", "pair.txt", "A RATHER LONG NAME.TEXT",
                          "\x9a" "BER.TXT", "\xc3\x9c" "BER.TXT", "SUB.DAT", ".F1.DAT", "F3.DAT", "F30.DAT", "F1.DAT"}) {
      out.push_back(p);
    }
    return out;
  }

  static dos::Dir_index index(dos::Faults* faults) {
    return dos::Dir_index(tree_->at("FILES"), faults, [](const dos::host::Dir&, const dos::Dir_index::Match& m) {
      return m.name == "F3.DAT" || m.name == "Twin.txt";
    });
  }

  // What find_each answers for the patterns, in batches of batch.
  static std::vector<dos::Dir_index::Answer> in_batches(const dos::Dir_index& index, std::size_t batch) {
    const std::vector<std::string> all = patterns();
    std::vector<dos::Dir_index::Lookup> lookups;
    for (const std::string& pattern : all) lookups.push_back(index.prefetch(pattern));
    std::vector<dos::Dir_index::Answer> answers(all.size());
    for (std::size_t at = 0; at < all.size(); at += batch) {
      const std::size_t n = std::min(batch, all.size() - at);
      index.find_each(std::span(lookups).subspan(at, n), std::span(answers).subspan(at, n));
    }
    return answers;
  }

  static qtest::Temp_tree* tree_;
};

qtest::Temp_tree* Batch_tree::tree_ = nullptr;

class Find_each : public Batch_tree, public testing::WithParamInterface<std::size_t> {};

TEST_P(Find_each, AnswersAsFindDoesEach) {
  dos::Dir_index index = Batch_tree::index(nullptr);
  const std::vector<std::string> all = patterns();
  const std::vector<dos::Dir_index::Answer> answers = in_batches(index, GetParam());
  std::vector<dos::Dir_index::Match> alone;
  std::size_t matched = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(answers[i].error, index.find(all[i], alone)) << all[i];
    EXPECT_EQ(plain(answers[i].found), plain(alone)) << all[i];
    matched += alone.size();
  }
  // Each file once, the wildcards' matches, the twins, the long and the
  // accented name besides.
  EXPECT_GT(matched, 300u);
}

// The status queries come in the order of the searches alone: the nth
// query to fail fails the same search, and the others answer alike.
TEST_P(Find_each, MakesItsStatusQueriesInTheOrderOfTheSearches) {
  const std::vector<std::string> all = patterns();
  for (int nth : {1, 2, 40, 299, 310}) {
    dos::Faults batch_faults;
    dos::Faults alone_faults;
    const dos::Dir_index batched = Batch_tree::index(&batch_faults);
    const dos::Dir_index one_by_one = Batch_tree::index(&alone_faults);
    batch_faults.fail(dos::Faults::status, nth);
    alone_faults.fail(dos::Faults::status, nth);
    const std::vector<dos::Dir_index::Answer> answers = in_batches(batched, GetParam());
    std::vector<dos::Dir_index::Match> alone;
    int failed = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const int error = one_by_one.find(all[i], alone);
      EXPECT_EQ(answers[i].error, error) << all[i] << ", query " << nth;
      if (error == 0) {
        EXPECT_EQ(plain(answers[i].found), plain(alone)) << all[i] << ", query " << nth;
      }
      failed += error == EIO;
    }
    EXPECT_EQ(failed, 1) << "query " << nth;
  }
}

INSTANTIATE_TEST_SUITE_P(Batches, Find_each,
                         testing::Values(std::size_t{1}, 5, dos::Dir_index::find_each_most,
                                         dos::Dir_index::find_each_most + 1, 1000),
                         [](const auto& info) { return "Of" + std::to_string(info.param); });

// A listing that failed fails every search of the batch with its error.
TEST(Find_each_listing, FailedListingFailsEverySearch) {
  qtest::Temp_tree tree;
  tree.sized("FILES/A.DAT", 1);
  dos::Faults faults;
  faults.fail(dos::Faults::listing, 1);
  const dos::Dir_index index(tree.at("FILES"), &faults);
  std::vector<dos::Dir_index::Lookup> lookups;
  for (std::string_view pattern : {"A.DAT", "*.*", "\x9a" ".DAT"}) lookups.push_back(index.prefetch(pattern));
  std::vector<dos::Dir_index::Answer> answers(lookups.size());
  index.find_each(lookups, answers);
  for (const dos::Dir_index::Answer& answer : answers) {
    EXPECT_EQ(answer.error, EIO);
    EXPECT_TRUE(answer.found.empty());
  }
}

// The files no search found, and error() after the series.
void after_the_series(dos::System& sys, std::vector<std::string>& seen) {
  seen.push_back("error " + std::to_string(sys.error()));
  std::vector<std::string> unfound;
  seen.push_back("never found: " + std::to_string(sys.never_found(unfound)));
  seen.insert(seen.end(), unfound.begin(), unfound.end());
}

// What a series of searches reports, one line each, and after it.
std::vector<std::string> reported(dos::System& sys, const std::vector<std::string>& names) {
  std::vector<std::string> seen;
  dos::System::Search_report report;
  report.found = [&](const dos::Ffblk& f) { seen.push_back(f.ff_name + " " + std::to_string(f.ff_fsize)); };
  report.searched = [&](const std::string& name, std::size_t matched, int error) {
    seen.push_back(name + ": " + std::to_string(matched) + ", " + std::to_string(error));
  };
  std::size_t next = 0;
  sys.search_in_order([&](std::string& name) { return next < names.size() && (name = names[next++], true); }, report);
  after_the_series(sys, seen);
  return seen;
}

// The same names, each searched by findfirst and findnext.
std::vector<std::string> one_by_one(dos::System& sys, const std::vector<std::string>& names) {
  std::vector<std::string> seen;
  dos::Ffblk f;
  for (const std::string& name : names) {
    std::size_t matched = 0;
    for (int done = sys.findfirst(name, f, 0); done == 0; done = sys.findnext(f), ++matched) {
      seen.push_back(f.ff_name + " " + std::to_string(f.ff_fsize));
    }
    seen.push_back(name + ": " + std::to_string(matched) + ", " + std::to_string(sys.error() == ENOENT ? 0 : sys.error()));
  }
  after_the_series(sys, seen);
  return seen;
}

// Names findfirst refuses (a path, a drive, none at all) among those it
// looks up, over several batches, with and without a failing query; and
// a series too short to start a pool, which one with a pool searches so.
TEST_F(Batch_tree, SeriesWithoutAPoolReportsAsFindfirstAndFindnext) {
  std::vector<std::string> names = patterns();
  for (std::size_t at : {0, 1, 33, 34, 100}) names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), "SUB\\F1.DAT");
  names.insert(names.begin() + 64, "C:F1.DAT");
  names.insert(names.begin() + 65, "");
  names.push_back("F2.DAT");
  const std::vector<std::string> short_series(names.begin(), names.begin() + 10);
  struct Series {
    const std::vector<std::string>& names;
    unsigned threads;
  };
  for (const Series& series : {Series{names, 1}, Series{short_series, 1}, Series{short_series, 4}}) {
    for (int nth : {0, 5, 70}) {
      const dos::Drive_table drives = dos::parse_drive_table("C=" + tree_->at("FILES"));
      dos::System batched(drives, series.threads);
      dos::System alone(drives, 1);
      batched.faults().fail(dos::Faults::status, nth);
      alone.faults().fail(dos::Faults::status, nth);
      EXPECT_EQ(reported(batched, series.names), one_by_one(alone, series.names))
          << series.names.size() << " names, " << series.threads << " threads, query " << nth;
    }
  }
}

// A name with wildcards, which may match the whole directory, ends its
// batch: the searches after it are made once its matches are handed on,
// so that the answers waiting never hold more than one such search's.
TEST(Batch_of_wildcards, EndsAtANameWithWildcards) {
  qtest::Temp_tree tree;
  tree.sized("FILES/A.DAT", 1);
  tree.sized("FILES/B.DAT", 2);
  tree.sized("FILES/C.TXT", 3);
  dos::System sys(dos::parse_drive_table("C=" + tree.at("FILES")), 1);
  const std::vector<std::string> names{"A.DAT", "*.DAT", "C.TXT"};
  std::vector<std::string> seen;
  dos::System::Search_report report;
  report.found = [&](const dos::Ffblk& f) {
    seen.push_back(f.ff_name);
    // Gone before C.TXT is searched, unless it was searched beside *.DAT.
    if (f.ff_name == "B.DAT") std::remove(tree.at("FILES/C.TXT").c_str());
  };
  report.searched = [&](const std::string& name, std::size_t matched, int) {
    seen.push_back(name + ": " + std::to_string(matched));
  };
  std::size_t next = 0;
  sys.search_in_order([&](std::string& name) { return next < names.size() && (name = names[next++], true); }, report);
  EXPECT_EQ(seen, (std::vector<std::string>{"A.DAT", "A.DAT: 1", "A.DAT", "B.DAT", "*.DAT: 2", "C.TXT: 0"}));
}

}  // namespace
