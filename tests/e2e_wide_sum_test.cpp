// A bytes total past 64 bits is exact: three sparse files of 2^63 - 1
// bytes each add up to 27,670,116,110,564,327,421, written like any other
// total (with 2 trailing blanks, so that the field stays 28 characters).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/fault_fixture.h"
#include "tests/support.h"

namespace {

constexpr std::uint64_t largest_file = 9'223'372'036'854'775'807ull;  // 2^63 - 1

// Files of the largest length in dir, on its own filesystem when that
// does not allow them and a tmpfs can be mounted there; unmounted when
// done.  why_not() says why none could be made.
class Largest_files {
 public:
  explicit Largest_files(const std::string& dir) : dir_(dir) {
    if (make()) return;
    if (::geteuid() != 0) {
      why_not_ = "the filesystem refuses a file of 2^63 - 1 bytes, and mounting a tmpfs needs root";
      return;
    }
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0) {
      why_not_ = std::string("the filesystem refuses a file of 2^63 - 1 bytes, and mounting a tmpfs failed: ") +
                 std::strerror(errno);
      return;
    }
    mounted_ = true;
    if (!make()) why_not_ = "not even a tmpfs allows a file of 2^63 - 1 bytes";
  }
  ~Largest_files() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  Largest_files(const Largest_files&) = delete;
  Largest_files& operator=(const Largest_files&) = delete;

  const std::string& why_not() const { return why_not_; }

 private:
  bool make() const {
    for (const char* name : {"/ONE.BIN", "/TWO.BIN", "/THREE.BIN"}) {
      std::FILE* f = std::fopen((dir_ + name).c_str(), "w");
      if (f == nullptr) return false;
      std::fclose(f);
      if (::truncate((dir_ + name).c_str(), static_cast<off_t>(largest_file)) != 0) return false;
    }
    return true;
  }

  std::string dir_;
  std::string why_not_;
  bool mounted_ = false;
};

TEST(Wide_sum, ThreeLargestFilesPass64BitsExactly) {
  qtest::Temp_tree tree;
  tree.write(qfault::list_rel, "ONE.BIN\r\nTWO.BIN\r\nTHREE.BIN\r\n" + qfault::old_list);
  tree.dir("d/FILES");
  Largest_files files(tree.at("d/FILES"));
  if (!files.why_not().empty()) GTEST_SKIP() << files.why_not();

  qtest::Result r = qtest::run_binary(qfault::drives(tree), qfault::args);

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, qfault::complete);
  EXPECT_EQ(tree.read(qfault::list_rel), "ONE.BIN\r\nTWO.BIN\r\nTHREE.BIN\r\n" +
                                             qfault::list_with("27,670,116,110,564,327,421  ", "3" + std::string(15, ' ')));
}

}  // namespace
