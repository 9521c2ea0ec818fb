// The list is held for the length of a run: runs that reach one list by
// different names take turns on a lock of the file itself, runs over lists
// of one directory take turns with its "TEMP.TMP", a run that waits for a
// lock says so, and a list that anything else changed during the run is
// left as that made it.  Runs of the binary, held at chosen calls by the
// fault shim while another run or the test acts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fault_fixture.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

using qfault::working;

// A descriptor that holds an exclusive lock on path until it goes; the
// file is made when missing, as a run claims its "TEMP.TMP".
class Held_lock {
 public:
  explicit Held_lock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666)) {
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
    {"temporary file claimed", Name::same, qfault::temp_rel, "C:\\LISTS\\LIST.TXT",
     "Waiting for another run in C:\\LISTS\n"},
    {"temporary file in the root directory claimed", Name::root_of_the_drive, "c/TEMP.TMP", "C:\\LIST.TXT",
     "Waiting for another run in C:\\\n"},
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
  for (const char* temp : {"c/TEMP.TMP", "c/LISTS/TEMP.TMP", "c/OTHER/TEMP.TMP"}) EXPECT_FALSE(tree.exists(temp)) << temp;
}

INSTANTIATE_TEST_SUITE_P(Held, Lock_wait, testing::ValuesIn(wait_cases),
                         [](const auto& info) { return qfault::test_name(info.param.what); });

// A run that finds no lock taken shows no waiting line.
TEST(Lock_wait, NoLineWhenNothingIsHeld) {
  qtest::Temp_tree tree;
  qfault::lay_out(tree);
  EXPECT_EQ(qtest::run_binary(qfault::drives(tree), qfault::args).err, qfault::complete);
}

// What becomes of the "TEMP.TMP" that another run holds while this run
// waits for it.
enum class Meanwhile {
  deleted,            // that run deleted it at its end
  deleted_and_taken,  // and a third run made a new one and holds it
  linked,             // something gave it a second name
};

struct Claim_case {
  const char* what;
  Meanwhile meanwhile;
};

void PrintTo(const Claim_case& c, std::ostream* os) { *os << c.what; }

class Claim_wait : public testing::TestWithParam<Claim_case> {};

// The "TEMP.TMP" a waiting run is let into may be one that no name reaches
// any more: it takes the name again (and waits again if another run holds
// what is there now), and never empties a file with another name.
TEST_P(Claim_wait, TakesTheNameAgainOrRefusesWhatIsThere) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::linux_locks_unseen);
  const Claim_case& c = GetParam();
  qtest::Temp_tree tree;
  qfault::lay_out(tree);
  const std::string temp = tree.at(qfault::temp_rel);
  const std::string left = "    1234\r\n";  // what the other run's "TEMP.TMP" holds
  tree.write(qfault::temp_rel, left);
  Held_lock first(temp);
  qtest::Running run(qfault::drives(tree), qfault::args, qtest::Launch{});
  ASSERT_TRUE(run.wait_for_lock_wait(temp));
  std::optional<Held_lock> third;
  switch (c.meanwhile) {
    case Meanwhile::deleted: fs::remove(temp); break;
    case Meanwhile::deleted_and_taken:
      fs::remove(temp);
      third.emplace(temp);
      break;
    case Meanwhile::linked: fs::create_hard_link(temp, tree.at("c/KEEP.TXT")); break;
  }
  first.release();
  const std::string waiting = "Waiting for another run in C:\\LISTS\n";
  if (third) {
    ASSERT_TRUE(run.wait_for_lock_wait(temp)) << "the run did not wait for the new TEMP.TMP";
    EXPECT_EQ(run.err(), qtest::banner() + waiting);
    third->release();
  }
  qtest::Result r = run.finish();

  EXPECT_EQ(r.status, 0);
  if (c.meanwhile == Meanwhile::linked) {
    EXPECT_EQ(r.err, qtest::banner() + waiting + "Error Code 3\n");
    EXPECT_EQ(tree.read(qfault::list_rel), qfault::old_list);
    EXPECT_TRUE(tree.exists(qfault::temp_rel));
    EXPECT_EQ(tree.read("c/KEEP.TXT"), left);
    EXPECT_EQ(fs::hard_link_count(temp), 2u);
  } else {
    EXPECT_EQ(r.err, qtest::banner() + waiting + "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\n" +
                         "Working....Complete !\n");
    EXPECT_EQ(tree.read(qfault::list_rel), qfault::done_list);
    EXPECT_FALSE(tree.exists(qfault::temp_rel));
  }
}

INSTANTIATE_TEST_SUITE_P(Held, Claim_wait,
                         testing::Values(Claim_case{"deleted by its holder", Meanwhile::deleted},
                                         Claim_case{"deleted, and a new one held by another run",
                                                    Meanwhile::deleted_and_taken},
                                         Claim_case{"given a second name", Meanwhile::linked}),
                         [](const auto& info) { return qfault::test_name(info.param.what); });

// The run that held "TEMP.TMP" may delete it at its end just after this
// run opened it and before this run asks for it: the deleted file is let
// go and the name taken again.
TEST(Claim_wait, TakesTheNameAgainWhenDeletedJustAfterItsOpening) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  qtest::Temp_tree tree;
  qfault::lay_out(tree);
  tree.write(qfault::temp_rel, "    1234\r\n");
  qtest::Launch hold;
  hold.faults = "fstat@TEMP.TMP:1:stop";
  qtest::Running run(qfault::drives(tree), qfault::args, hold);
  ASSERT_TRUE(run.wait_stopped());
  fs::remove(tree.at(qfault::temp_rel));
  run.resume();
  qtest::Result r = run.finish();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, qfault::complete);
  EXPECT_EQ(tree.read(qfault::list_rel), qfault::done_list);
  EXPECT_FALSE(tree.exists(qfault::temp_rel));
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

// How the list is changed while the run is held.
enum class Change {
  rewritten,  // written over in place, to another length
  renamed,    // a new file takes the list's name
  // edited in place to the same length, its modification time put back
  // as it was: only the status change time shows it
  edited_time_put_back,
};

struct Change_case {
  const char* what;
  std::string hold;  // the shim's rule that holds the run
  std::string err;   // standard error from "Working" on
  Change change;
};

void PrintTo(const Change_case& c, std::ostream* os) { *os << c.what; }

const std::string changed = "File C:\\LISTS\\LIST.TXT changed during the run\nError Code 3\n";

const std::vector<Change_case> change_cases = {
    {"rewritten during the scan", "fstatat@FILES/B.TXT:1:stop", "..." + changed, Change::rewritten},
    // The last opening of "TEMP.TMP" reads the file count back, just
    // before the totals go into the list.
    {"rewritten just before the totals go in", "open@TEMP.TMP:7:stop", "..." + changed, Change::rewritten},
    {"replaced by a rename just before the totals go in", "open@TEMP.TMP:7:stop", "..." + changed, Change::renamed},
    {"replaced by a rename during the scan", "fstatat@FILES/B.TXT:1:stop", "..." + changed, Change::renamed},
    {"edited in place during the scan, its time put back", "fstatat@FILES/B.TXT:1:stop", "..." + changed,
     Change::edited_time_put_back},
    {"edited in place just before the totals go in, its time put back", "open@TEMP.TMP:7:stop", "..." + changed,
     Change::edited_time_put_back},
};

// Writes text over the file at path in place and gives it back its
// modification time.  Returns once its status change time differs from
// the one it had, which a coarse clock may take a few milliseconds to show.
void edit_keeping_the_time(const std::string& path, const std::string& text) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::ofstream(path, std::ios::binary | std::ios::in) << text;
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  for (;;) {
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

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
  std::string rewritten = qfault::list_with("rewritten", "by someone else") + "C.TXT       third file\r\n";
  switch (c.change) {
    case Change::rewritten: tree.write(qfault::list_rel, rewritten); break;
    case Change::renamed:
      tree.write("c/LISTS/NEW.TXT", rewritten);
      fs::rename(tree.at("c/LISTS/NEW.TXT"), tree.at(qfault::list_rel));
      break;
    case Change::edited_time_put_back:
      rewritten = qfault::list_with("edited", "in place");
      ASSERT_EQ(rewritten.size(), qfault::old_list.size());
      edit_keeping_the_time(tree.at(qfault::list_rel), rewritten);
      break;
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
