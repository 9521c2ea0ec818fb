// The list is held for the length of a run: runs that reach one list by
// different names take turns on a lock of the file itself, a run that
// waits for a lock says so, and a list that anything else changed during
// the run is left as that made it.  Runs of the binary, held at chosen
// calls by the fault shim while another run or the test acts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fault_fixture.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

using qfault::working;

// A descriptor that holds an exclusive lock on path until it goes.
class Held_lock {
 public:
  explicit Held_lock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + path);
  }
  ~Held_lock() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// How the list the run is given reaches C:\LISTS\LIST.TXT.
enum class Name { same, root_of_the_drive, symbolic_link, hard_link };

struct Wait_case {
  const char* what;
  Name name;
  std::string held;  // what the test locks, in the tree
  std::string arg;   // the list as the run is given it
  std::string line;  // the line the run shows while it waits
};

void PrintTo(const Wait_case& c, std::ostream* os) { *os << c.what; }
void PrintTo(Name name, std::ostream* os) { *os << (name == Name::symbolic_link ? "symbolic link" : "hard link"); }

// Makes the list named in c.arg, laid out as C:\LISTS\LIST.TXT.
void name_list(const qtest::Temp_tree& tree, Name name) {
  switch (name) {
    case Name::same: break;
    case Name::root_of_the_drive: tree.write("c/LIST.TXT", qfault::old_list); break;
    case Name::symbolic_link:
      tree.dir("c/OTHER");
      fs::create_symlink(tree.at(qfault::list_rel), tree.at("c/OTHER/LIST.TXT"));
      break;
    case Name::hard_link:
      tree.dir("c/OTHER");
      fs::create_hard_link(tree.at(qfault::list_rel), tree.at("c/OTHER/LIST.TXT"));
      break;
  }
}

const std::vector<Wait_case> wait_cases = {
    {"directory locked", Name::same, "c/LISTS", "C:\\LISTS\\LIST.TXT", "Waiting for another run in C:\\LISTS\n"},
    {"root directory locked", Name::root_of_the_drive, "c", "C:\\LIST.TXT", "Waiting for another run in C:\\\n"},
    {"list locked, reached through a symbolic link", Name::symbolic_link, qfault::list_rel, "C:\\OTHER\\LIST.TXT",
     "Waiting for another run in C:\\OTHER\n"},
    {"list locked, reached through a hard link", Name::hard_link, qfault::list_rel, "C:\\OTHER\\LIST.TXT",
     "Waiting for another run in C:\\OTHER\n"},
};

class Lock_wait : public testing::TestWithParam<Wait_case> {};

// While the lock is held elsewhere the run has shown the banner and the
// one waiting line, and nothing more; once it is free the run completes.
TEST_P(Lock_wait, SaysWhereItWaitsThenCompletes) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::linux_locks_unseen);
  const Wait_case& c = GetParam();
  qtest::Temp_tree tree;
  qfault::lay_out(tree);
  name_list(tree, c.name);
  Held_lock held(tree.at(c.held));
  qtest::Running run(qfault::drives(tree), {c.arg, "D:\\FILES"}, qtest::Launch{});
  ASSERT_TRUE(run.wait_for_err(c.line)) << run.err();
  ASSERT_TRUE(run.wait_for_lock_wait());
  EXPECT_EQ(run.err(), qtest::banner() + c.line);
  held.release();
  qtest::Result r = run.finish();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, qtest::banner() + c.line + "Validating file " + c.arg +
                       " . . .Validation Successful!\nWorking....Complete !\n");
  EXPECT_EQ(tree.read(c.name == Name::root_of_the_drive ? "c/LIST.TXT" : qfault::list_rel), qfault::done_list);
}

INSTANTIATE_TEST_SUITE_P(Held, Lock_wait, testing::ValuesIn(wait_cases),
                         [](const auto& info) { return qfault::test_name(info.param.what); });

// A run that finds no lock taken shows no waiting line.
TEST(Lock_wait, NoLineWhenNothingIsHeld) {
  qtest::Temp_tree tree;
  qfault::lay_out(tree);
  EXPECT_EQ(qtest::run_binary(qfault::drives(tree), qfault::args).err, qfault::complete);
}

class Two_names : public testing::TestWithParam<Name> {};

// The first run is held just before its second write into the list, with
// the bytes total written; the second run reaches the same list through
// another directory, with files of other lengths.  The list ends with the
// totals of one run, both of them, never the bytes of one and the count
// of the other.
TEST_P(Two_names, RunsTakeTurnsAndTheTotalsAreOneRunsBoth) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  qtest::Temp_tree tree;
  qfault::lay_out(tree);
  tree.sized("d/OTHER/A.TXT", 5);
  tree.sized("d/OTHER/C.TXT", 6);
  name_list(tree, GetParam());
  qtest::Launch hold;
  hold.faults = "pwrite@LISTS/LIST.TXT:2:stop";
  qtest::Running first(qfault::drives(tree), qfault::args, hold);
  ASSERT_TRUE(first.wait_stopped());
  ASSERT_EQ(tree.read(qfault::list_rel), qfault::list_with(qfault::new_bytes, "9"));
  qtest::Running second(qfault::drives(tree), {"C:\\OTHER\\LIST.TXT", "D:\\OTHER"}, qtest::Launch{});
  const std::string waiting = "Waiting for another run in C:\\OTHER\n";
  ASSERT_TRUE(second.wait_for_err(waiting)) << second.err();
  first.resume();
  qtest::Result one = first.finish();
  qtest::Result two = second.finish();

  EXPECT_EQ(one.err, qfault::complete);
  EXPECT_EQ(two.err, qtest::banner() + waiting +
                         "Validating file C:\\OTHER\\LIST.TXT . . .Validation Successful!\nWorking....Complete !\n");
  EXPECT_EQ(tree.read(qfault::list_rel), qfault::list_with("5" + std::string(15, ' '), "1" + std::string(15, ' ')));
}

INSTANTIATE_TEST_SUITE_P(Names, Two_names, testing::Values(Name::symbolic_link, Name::hard_link),
                         [](const auto& info) { return info.param == Name::symbolic_link ? "SymbolicLink" : "HardLink"; });

struct Change_case {
  const char* what;
  std::string hold;  // the shim's rule that holds the run
  std::string err;   // standard error from "Working" on
  bool by_rename;    // a new file takes the list's name; else it is written over in place
};

void PrintTo(const Change_case& c, std::ostream* os) { *os << c.what; }

const std::string changed = "File C:\\LISTS\\LIST.TXT changed during the run\nError Code 3\n";

const std::vector<Change_case> change_cases = {
    {"rewritten during the scan", "fstatat@FILES/B.TXT:1:stop", "..." + changed, false},
    {"rewritten before it is opened for writing", "open@LISTS/LIST.TXT:2:stop", "..." + changed, false},
    {"replaced by a rename before it is opened for writing", "open@LISTS/LIST.TXT:2:stop", "..." + changed, true},
    {"replaced by a rename during the scan", "fstatat@FILES/B.TXT:1:stop", "..." + changed, true},
};

class Changed_list : public testing::TestWithParam<Change_case> {};

// Another process writes the list while the run is held: the run stops
// before its first write, and the list holds what that process wrote.
TEST_P(Changed_list, StopsAndLeavesTheNewText) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  const Change_case& c = GetParam();
  qtest::Temp_tree tree;
  qfault::lay_out(tree);
  qtest::Launch hold;
  hold.faults = c.hold;
  qtest::Running run(qfault::drives(tree), qfault::args, hold);
  ASSERT_TRUE(run.wait_stopped());
  const std::string rewritten = qfault::list_with("rewritten", "by someone else") + "C.TXT       third file\r\n";
  if (c.by_rename) {
    tree.write("c/LISTS/NEW.TXT", rewritten);
    fs::rename(tree.at("c/LISTS/NEW.TXT"), tree.at(qfault::list_rel));
  } else {
    tree.write(qfault::list_rel, rewritten);
  }
  run.resume();
  qtest::Result r = run.finish();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, working + c.err);
  EXPECT_EQ(tree.read(qfault::list_rel), rewritten);
}

INSTANTIATE_TEST_SUITE_P(Held, Changed_list, testing::ValuesIn(change_cases),
                         [](const auto& info) { return qfault::test_name(info.param.what); });

}  // namespace
