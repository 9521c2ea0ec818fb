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
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "tests/ext_dir.h"

namespace {

constexpr int stable_files = 24000;

std::string stable_name(int i) { return "S" + std::to_string(i) + "-a-name-of-some-length.DAT"; }

// Names that come and go: made as "C<n>.TMP", renamed to "R<n>.TMP",
// deleted, round after round, n picked at random, until stop is set.
void churn(const std::string& dir, const std::atomic<bool>& stop) {
  std::mt19937 random(7);
  while (!stop.load()) {
    const std::string n = std::to_string(random() % 100000);
    const std::string made = dir + "/C" + n + ".TMP";
    const std::string renamed = dir + "/R" + n + ".TMP";
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    ::rename(made.c_str(), renamed.c_str());
    ::unlink(renamed.c_str());
  }
}

bool comes_and_goes(const std::string& name) {
  return name.size() > 5 && (name[0] == 'C' || name[0] == 'R') && name.ends_with(".TMP");
}

// How many times one run counted each name: once for each match of its
// list's searches and once for each file it left unfound.
std::map<std::string, int> counted_by_a_run(const qtest::Ext_dir& dir, unsigned threads, std::mt19937& random) {
  std::map<std::string, int> counted;
  const std::string root = std::filesystem::path(dir.path()).parent_path().string();
  dos::System sys(dos::parse_drive_table("D=" + root), dos::Thread_count::fixed(threads));
  EXPECT_EQ(sys._chdrive(4), 0);
  EXPECT_EQ(sys.chdir("D:\\FILES"), 0);
  // Each file named once: one found by two names is counted twice.
  std::vector<std::string> list;
  for (int i = static_cast<int>(random() % 80); i < stable_files; i += 80) list.push_back(stable_name(i));
  list.push_back("C1.TMP");
  list.push_back("NONE.TXT");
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

TEST(Search_while_changing, EveryFilePresentThroughoutIsCountedOnce) {
  const qtest::Ext_dir dir(0);
  if (!dir.why_not().empty()) GTEST_SKIP() << dir.why_not();
  for (int i = 0; i < stable_files; ++i) dir.make(stable_name(i));
  struct stat st;
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  ASSERT_GE(st.st_size, 2 * 256 * 1024) << "the directory is too small to be listed in parts";
  std::atomic<bool> stop{false};
  std::thread changing(churn, dir.path(), std::cref(stop));
  std::mt19937 random(11);
  for (int round = 0; round < 4 && !testing::Test::HasFailure(); ++round) {
    for (unsigned threads : {2u, 3u, 16u}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(threads) + " threads");
      std::map<std::string, int> counted = counted_by_a_run(dir, threads, random);
      std::vector<std::string> wrong;
      for (int i = 0; i < stable_files; ++i) {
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

}  // namespace
