// The FUSE test filesystem itself: a passthrough whose switches each do
// what the tests that rely on them take for granted.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/fuse_mount.h"
#include "tests/support.h"

namespace {

using qtest::Fuse_mount;
using qtest::Fuse_options;
using Clock = std::chrono::steady_clock;

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The errno of a stat of path, 0 when it succeeds.
int stat_error(const std::string& path, struct stat* st = nullptr) {
  struct stat ignored;
  return ::stat(path.c_str(), st != nullptr ? st : &ignored) == 0 ? 0 : errno;
}

ino_t inode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat_error(path, &st), 0) << path;
  return st.st_ino;
}

int create(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Stats the files concurrently, one thread each; the seconds it took.
double stat_all_at_once(const std::vector<std::string>& paths) {
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (const std::string& p : paths) threads.emplace_back([&p] { EXPECT_EQ(stat_error(p), 0) << p; });
  for (std::thread& t : threads) t.join();
  return seconds_since(start);
}

TEST(Fuse_testfs, PassesTheSourceThroughAndKeepsLetterCaseByDefault) {
  QUORVEX_SKIP_WITHOUT_FUSE();
  qtest::Temp_tree source;
  source.write("Mixed.TXT", "host bytes");
  Fuse_mount fs(source.path(), {});
  std::ifstream in(fs.path() + "/Mixed.TXT");
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, "host bytes");
  EXPECT_EQ(create(fs.path() + "/made.here", O_EXCL), 0);
  EXPECT_TRUE(source.exists("made.here"));
  EXPECT_EQ(stat_error(fs.path() + "/mixed.txt"), ENOENT);
  struct stat st {};
  ASSERT_EQ(stat_error(fs.path() + "/Mixed.TXT", &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(st.st_ino, inode(source.at("Mixed.TXT")));
}

TEST(Fuse_testfs, FoldCaseFindsAnySpellingAndStoresNamesAsCreated) {
  QUORVEX_SKIP_WITHOUT_FUSE();
  qtest::Temp_tree source;
  source.write("Mixed.TXT", "");
  source.write("dir/a.txt", "");
  source.write("dir/A.TXT", "");
  source.write("dir/Mixed.TXT", "");
  Fuse_options options;
  options.fold_case = true;
  Fuse_mount fs(source.path(), options);
  const std::string at = fs.path();

  EXPECT_EQ(inode(at + "/mixed.txt"), inode(source.at("Mixed.TXT")));
  EXPECT_EQ(inode(at + "/Dir/mixed.TXT"), inode(source.at("dir/Mixed.TXT")));
  // An exact spelling wins over a folded one; of two folded ones, the
  // smaller by bytes.
  EXPECT_EQ(inode(at + "/DIR/a.TXT"), inode(source.at("dir/A.TXT")));
  EXPECT_EQ(inode(at + "/dir/A.TXT"), inode(source.at("dir/A.TXT")));
  EXPECT_EQ(inode(at + "/dir/a.txt"), inode(source.at("dir/a.txt")));

  EXPECT_EQ(create(at + "/MIXED.TXT", O_EXCL), EEXIST);
  EXPECT_EQ(create(at + "/mixed.txt", O_TRUNC), 0);
  EXPECT_EQ(create(at + "/New.Name", O_EXCL), 0);
  EXPECT_EQ(names_in(source.path()), (std::vector<std::string>{"Mixed.TXT", "New.Name", "dir"}));
  EXPECT_EQ(names_in(at), names_in(source.path()));

  // A rename onto another spelling of the same name changes its case.
  ASSERT_EQ(::rename((at + "/mixed.txt").c_str(), (at + "/MIXED.txt").c_str()), 0);
  EXPECT_EQ(names_in(source.path()), (std::vector<std::string>{"MIXED.txt", "New.Name", "dir"}));
}

TEST(Fuse_testfs, NlinkZeroReportsNoLinksForFilesOnly) {
  QUORVEX_SKIP_WITHOUT_FUSE();
  qtest::Temp_tree source;
  source.write("dir/file", "");
  Fuse_options options;
  options.nlink_zero = true;
  Fuse_mount fs(source.path(), options);
  struct stat st {};
  ASSERT_EQ(stat_error(fs.path() + "/dir/file", &st), 0);
  EXPECT_EQ(st.st_nlink, 0u);
  ASSERT_EQ(stat_error(fs.path() + "/dir", &st), 0);
  EXPECT_GE(st.st_nlink, 2u);
}

TEST(Fuse_testfs, NothingIsCachedSoHostChangesShowAtOnce) {
  QUORVEX_SKIP_WITHOUT_FUSE();
  qtest::Temp_tree source;
  source.write("grows", "1");
  source.write("goes", "");
  Fuse_mount fs(source.path(), {});
  const std::string at = fs.path();
  struct stat st {};
  ASSERT_EQ(stat_error(at + "/grows", &st), 0);
  ASSERT_EQ(st.st_size, 1);
  ASSERT_EQ(stat_error(at + "/comes"), ENOENT);
  ASSERT_EQ(stat_error(at + "/goes"), 0);
  ASSERT_EQ(names_in(at), (std::vector<std::string>{"goes", "grows"}));

  source.write("grows", "12345");
  source.write("comes", "");
  ASSERT_EQ(::unlink(source.at("goes").c_str()), 0);
  ASSERT_EQ(stat_error(at + "/grows", &st), 0);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_EQ(stat_error(at + "/comes"), 0);
  EXPECT_EQ(stat_error(at + "/goes"), ENOENT);
  EXPECT_EQ(names_in(at), (std::vector<std::string>{"comes", "grows"}));
}

TEST(Fuse_testfs, DelaysHoldEachAttributeQueryAndDirectoryRead) {
  QUORVEX_SKIP_WITHOUT_FUSE();
  qtest::Temp_tree source;
  source.write("dir/file", "");
  struct Row {
    unsigned attr_delay_us;
    unsigned dir_delay_us;
  };
  for (const Row& row : {Row{200'000, 0}, Row{0, 200'000}}) {
    Fuse_options options;
    options.attr_delay_us = row.attr_delay_us;
    options.dir_delay_us = row.dir_delay_us;
    Fuse_mount fs(source.path(), options);
    auto start = Clock::now();
    struct stat st;
    ASSERT_EQ(::lstat((fs.path() + "/dir/file").c_str(), &st), 0);
    double stat_took = seconds_since(start);
    start = Clock::now();
    ASSERT_EQ(names_in(fs.path() + "/dir"), std::vector<std::string>{"file"});
    double listing_took = seconds_since(start);
    // At least the delay; what comes on top depends on the machine.
    EXPECT_GE(stat_took, row.attr_delay_us / 1e6);
    EXPECT_GE(listing_took, row.dir_delay_us / 1e6);
  }
}

TEST(Fuse_testfs, MaxThreadsBoundsTheRequestsServedAtOnce) {
  QUORVEX_SKIP_WITHOUT_FUSE();
  qtest::Temp_tree source;
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) {
    names.push_back("f" + std::to_string(i));
    source.write(names.back(), "");
  }
  const auto stat_all = [&names, &source](unsigned max_threads) {
    Fuse_options options;
    options.attr_delay_us = 100'000;
    options.max_threads = max_threads;
    Fuse_mount fs(source.path(), options);
    std::vector<std::string> paths;
    for (const std::string& n : names) paths.push_back(fs.path() + "/" + n);
    return stat_all_at_once(paths);
  };
  // Each stat is a lookup and an attribute query: sixteen queries one
  // after another take 1.6 s at least.  Side by side they take a fraction
  // of that; compared with the serial time of the same machine at the same
  // moment, so that a busy machine slows both alike.
  const double serial = stat_all(1);
  const double side_by_side = stat_all(16);
  EXPECT_GE(serial, 1.6);
  EXPECT_LT(side_by_side, serial / 2) << "serial " << serial << " s";
}

}  // namespace
