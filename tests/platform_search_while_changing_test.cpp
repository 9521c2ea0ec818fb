// A directory that changes while runs list and search it: every file
// present throughout a run is counted once, found by a search or left
// unfound, and nothing that was never there is counted.  The directory
// is large enough to be listed in parts, and names come, go and are
// renamed all over its range of hashes meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/system.h"
#include "tests/ext_dir.h"

namespace {

// Names picked at random, of which some fall between the stable files
// next to the border of two parts.
constexpr int candidates = 12000;
constexpr std::uint64_t hashed_end = 0x7fffffffffffffffull;
constexpr std::uint64_t part_bytes = 256 * 1024;
constexpr unsigned most_parts = 16;

std::string stable_name(int i) { return "S" + std::to_string(i) + std::string(110, 'x') + ".DAT"; }
std::string made_name(const std::string& n) { return "C" + n + ".TMP"; }
std::string renamed_name(const std::string& n) { return "R" + n + ".TMP"; }

// The numbers n of names "C<n>.TMP" whose places lie between the last
// stable file before the border of two parts and the first after it, a
// few for each border of any number of parts from 2 to most.
std::vector<std::string> next_to_borders(const qtest::Ext_dir& dir, unsigned most) {
  for (int n = 0; n < candidates; ++n) dir.make(made_name(std::to_string(n)));
  std::vector<std::uint64_t> stable;
  std::vector<std::pair<std::uint64_t, std::string>> made;
  for (const auto& [name, place] : dir.places()) {
    if (name[0] == 'S') stable.push_back(place);
    if (name[0] == 'C') made.emplace_back(place, name.substr(1, name.size() - 5));
  }
  for (int n = 0; n < candidates; ++n) std::filesystem::remove(dir.at(made_name(std::to_string(n))));
  std::sort(stable.begin(), stable.end());
  std::vector<std::string> chosen;
  for (unsigned parts = 2; parts <= most; ++parts) {
    for (unsigned p = 1; p < parts; ++p) {
      const std::uint64_t border = hashed_end / parts * p;
      const auto after = std::lower_bound(stable.begin(), stable.end(), border);
      const std::uint64_t from = after == stable.begin() ? 0 : *(after - 1);
      const std::uint64_t to = after == stable.end() ? hashed_end : *after;
      int taken = 0;
      for (const auto& [place, n] : made) {
        if (place > from && place < to && taken++ < 4) chosen.push_back(n);
      }
    }
  }
  return chosen;
}

// Names that come and go, round after round until stop is set: made as
// "C<n>.TMP" next to a border, renamed to "R<n>.TMP" elsewhere, renamed
// back and deleted; and the same for n picked at random.
void churn(const std::string& dir, const std::vector<std::string>& next_to_borders, const std::atomic<bool>& stop) {
  std::mt19937 random(7);
  for (std::size_t round = 0; !stop.load(); ++round) {
    const std::string n = round % 2 == 0 && !next_to_borders.empty()
                              ? next_to_borders[round / 2 % next_to_borders.size()]
                              : std::to_string(random() % 100000);
    const std::string made = dir + "/" + made_name(n);
    const std::string renamed = dir + "/" + renamed_name(n);
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    ::rename(made.c_str(), renamed.c_str());
    ::rename(renamed.c_str(), made.c_str());
    ::unlink(made.c_str());
  }
}

bool comes_and_goes(const std::string& name) {
  return name.size() > 5 && (name[0] == 'C' || name[0] == 'R') && name.ends_with(".TMP");
}

// How many times one run counted each name: once for each match of its
// list's searches and once for each file it left unfound.
std::map<std::string, int> counted_by_a_run(const qtest::Ext_dir& dir, int stable, unsigned threads,
                                            std::mt19937& random) {
  std::map<std::string, int> counted;
  const std::string root = std::filesystem::path(dir.path()).parent_path().string();
  dos::System sys(dos::parse_drive_table("D=" + root), dos::Thread_count::fixed(threads));
  EXPECT_EQ(sys._chdrive(4), 0);
  EXPECT_EQ(sys.chdir("D:\\FILES"), 0);
  // Every other file, each named once (one found by two names is counted
  // twice), and enough names of none that the directory is listed on
  // threads while the first names are taken.
  std::vector<std::string> list;
  for (int i = static_cast<int>(random() % 2); i < stable; i += 2) list.push_back(stable_name(i));
  list.push_back("C1.TMP");
  for (int i = 0; i < 20; ++i) list.push_back("NONE" + std::to_string(i) + ".TXT");
  std::size_t next = 0;
  dos::System::Search_report report;
  report.listed = [](int listed) { EXPECT_EQ(listed, 0); };
  report.found = [&](const dos::Ffblk& f) { ++counted[f.ff_name]; };
  report.searched = [](const std::string& name, std::size_t, int error) { EXPECT_EQ(error, 0) << name; };
  sys.search_in_order([&](std::string& name) { return next < list.size() && (name = list[next++], true); }, report);
  std::vector<std::string> unfound;
  EXPECT_EQ(sys.never_found(unfound), 0);
  for (const std::string& name : unfound) ++counted[name];
  return counted;
}

// A directory full of files, or one that was large and holds few now,
// most of its parts empty.
struct Shape {
  const char* name;
  int once_long_names;  // of 250 bytes, made and deleted first
  int stable;
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

class Search_while_changing : public testing::TestWithParam<Shape> {};

TEST_P(Search_while_changing, EveryFilePresentThroughoutIsCountedOnce) {
  const Shape shape = GetParam();
  const int stable = shape.stable;
  const qtest::Ext_dir dir(shape.once_long_names);
  if (!dir.why_not().empty()) GTEST_SKIP() << dir.why_not();
  for (int i = 0; i < stable; ++i) dir.make(stable_name(i));
  struct stat st;
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  ASSERT_GE(st.st_size, 2 * 256 * 1024) << "the directory is too small to be listed in parts";
  const auto parts = static_cast<unsigned>(std::min<std::uint64_t>(most_parts, st.st_size / part_bytes));
  const std::vector<std::string> chosen = next_to_borders(dir, parts);
  std::atomic<bool> stop{false};
  std::thread changing(churn, dir.path(), std::cref(chosen), std::cref(stop));
  std::mt19937 random(11);
  // A run meets a change at just the wrong moment now and then: up to 100
  // rounds, for 20 seconds at most.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int round = 0; round < 100 && !HasFailure() && std::chrono::steady_clock::now() < until; ++round) {
    for (unsigned threads : {2u, 3u, 16u}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(threads) + " threads");
      std::map<std::string, int> counted = counted_by_a_run(dir, stable, threads, random);
      std::vector<std::string> wrong;
      for (int i = 0; i < stable; ++i) {
        const auto it = counted.find(stable_name(i));
        const int times = it == counted.end() ? 0 : it->second;
        if (times != 1) wrong.push_back(stable_name(i) + " counted " + std::to_string(times) + " times");
        if (it != counted.end()) counted.erase(it);
      }
      for (const auto& [name, times] : counted) {
        if (!comes_and_goes(name)) wrong.push_back(name + ", never there, counted");
        if (times != 1) wrong.push_back(name + " counted " + std::to_string(times) + " times");
      }
      wrong.resize(std::min<std::size_t>(wrong.size(), 10));
      EXPECT_EQ(wrong, std::vector<std::string>{});
    }
  }
  stop = true;
  changing.join();
}

// 6,000 names of some 120 bytes take a directory of a few parts: few
// enough that a name picked at random falls between two of them next to
// a border now and then.  17,000 names of 250 bytes take more than 16
// parts.
INSTANTIATE_TEST_SUITE_P(Shapes, Search_while_changing,
                         testing::Values(Shape{"Full", 0, 6000}, Shape{"OnceLarge", 17000, 6}),
                         [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
