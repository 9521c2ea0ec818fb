// The list's directory is the one the list was opened in for the whole
// run: swapping it for a symbolic link to another directory, as whoever
// may write its parent can, never makes the run create, empty or delete a
// "TEMP.TMP" in that other directory.  The swaps are real exchanges of
// two names (renameat2 with RENAME_EXCHANGE), made while the fault shim
// holds the run at a chosen call, or in a loop while runs go on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/fault_fixture.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

// What the other directory holds: a "TEMP.TMP" that a run would take as a
// leftover of its own, were it ever led there.
const std::string planted = "      77\r\n";

// C:\LISTS as the run is given it, and beside it c/DECOY, a symbolic link
// to c/OTHER; exchanging the two names turns C:\LISTS into the link.
struct Swappable {
  qtest::Temp_tree tree;
  struct stat planted_before {};

  Swappable() {
    qfault::lay_out(tree);
    tree.write("c/OTHER/TEMP.TMP", planted);
    fs::create_directory_symlink("OTHER", tree.at("c/DECOY"));
    if (::stat(tree.at("c/OTHER/TEMP.TMP").c_str(), &planted_before) != 0) throw std::runtime_error("no planted file");
  }
  void exchange() const {
    if (::renameat2(AT_FDCWD, tree.at("c/LISTS").c_str(), AT_FDCWD, tree.at("c/DECOY").c_str(), RENAME_EXCHANGE) != 0) {
      throw std::runtime_error("renameat2 failed");
    }
  }
  // The other directory's "TEMP.TMP" is the one planted, untouched.
  void expect_other_untouched() const {
    struct stat now {};
    ASSERT_EQ(::stat(tree.at("c/OTHER/TEMP.TMP").c_str(), &now), 0) << "the planted TEMP.TMP is gone";
    EXPECT_EQ(now.st_ino, planted_before.st_ino);
    EXPECT_EQ(tree.read("c/OTHER/TEMP.TMP"), planted);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tree.at("c/OTHER"))) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"TEMP.TMP"});
  }
};

struct Swap_case {
  const char* what;
  std::string hold;    // the shim's rule that holds the run while the names are exchanged
  std::string err;     // standard error
  std::string list;    // the list afterwards, in the directory it was opened in
  bool temp_left;      // whether the run's "TEMP.TMP" is left there
};

void PrintTo(const Swap_case& c, std::ostream* os) { *os << c.what; }

const std::vector<Swap_case> swap_cases = {
    // The list's path no longer reaches the list, which the last check
    // before writing sees.
    {"before TEMP.TMP is claimed", "open@TEMP.TMP:1:stop",
     qfault::working + "...File C:\\LISTS\\LIST.TXT changed during the run\nError Code 3\n", qfault::old_list, true},
    {"before TEMP.TMP is deleted", "unlink@TEMP.TMP:1:stop", qfault::complete, qfault::done_list, false},
};

class Swapped_dir : public testing::TestWithParam<Swap_case> {};

TEST_P(Swapped_dir, TempStaysInTheDirectoryTheListWasOpenedIn) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  const Swap_case& c = GetParam();
  Swappable s;
  qtest::Launch hold;
  hold.faults = c.hold;
  qtest::Running run(qfault::drives(s.tree), qfault::args, hold);
  ASSERT_TRUE(run.wait_stopped());
  s.exchange();
  run.resume();
  qtest::Result r = run.finish();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, c.err);
  // The list's own directory now goes by the name c/DECOY.
  EXPECT_EQ(s.tree.read("c/DECOY/LIST.TXT"), c.list);
  EXPECT_EQ(s.tree.exists("c/DECOY/TEMP.TMP"), c.temp_left);
  s.expect_other_untouched();
}

INSTANTIATE_TEST_SUITE_P(Held, Swapped_dir, testing::ValuesIn(swap_cases),
                         [](const auto& info) { return qfault::test_name(info.param.what); });

// Runs one after another while another thread exchanges the two names as
// fast as it can: whatever each run meets, the other directory's
// "TEMP.TMP" is never taken.
TEST(Swapped_dir, RunsAgainstAnExchangeLoopNeverReachTheOtherDirectory) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("150 runs under Wine take minutes");
  Swappable s;
  std::atomic<bool> done = false;
  std::thread swapper([&] {
    while (!done) s.exchange();
  });
  constexpr int runs = 150;
  for (int i = 0; i < runs; ++i) qtest::run_binary(qfault::drives(s.tree), qfault::args);
  done = true;
  swapper.join();

  s.expect_other_untouched();
}

}  // namespace
