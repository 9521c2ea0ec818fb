// "TEMP.TMP" is the run's own: it is found by its exact name only, an
// existing one is taken only when it is a plain file of the user running,
// every reopen checks that it still is the file the run made, and the
// scan never counts it.  Runs of the binary on real trees; the fault
// shim holds a run where a test replaces the file under it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "list/fields.h"
#include "tests/e2e_support.h"
#include "tests/fault_fixture.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

using qfault::complete;
using qfault::working;

struct Tree {
  qtest::Temp_tree tree;
  Tree() { qfault::lay_out(tree); }
  qtest::Result run(const std::vector<std::string>& args = qfault::args) const {
    return qtest::run_binary(qfault::drives(tree), args);
  }
  std::string list() const { return tree.read(qfault::list_rel); }
  bool temp_left() const { return tree.exists(qfault::temp_rel); }
};

// A file of the user's own beside the list, named like "TEMP.TMP" in
// another letter case.  Windows opens it by the name "TEMP.TMP", as a
// filesystem that folds case does, and the run refuses it there.
class Users_file : public testing::TestWithParam<std::string> {};

TEST_P(Users_file, SurvivesByteForByte) {
  Tree t;
  const std::string mine = "c/LISTS/" + GetParam();
  const std::string bytes = "my own notes\r\n    4096\r\n";
  t.tree.write(mine, bytes);

  qtest::Result r = t.run();

  if (qtest::windows_binary()) {
    EXPECT_EQ(r.err, qtest::banner() + "Error Code 3\n");
    EXPECT_EQ(t.list(), qfault::old_list);
  } else {
    EXPECT_EQ(r.err, complete);
    EXPECT_EQ(t.list(), qfault::done_list);
    EXPECT_FALSE(t.temp_left());
  }
  EXPECT_EQ(t.tree.read(mine), bytes);
}

INSTANTIATE_TEST_SUITE_P(Names, Users_file, testing::Values("temp.tmp", "Temp.Tmp", "TEMP.tmp"),
                         [](const auto& info) { return qfault::test_name(info.param.c_str()); });

// A list that is called "temp.tmp" is a list like any other.
TEST(Own_temp, ListNamedInAnotherCaseIsUpdated) {
  Tree t;
  t.tree.write("c/LISTS/temp.tmp", qfault::old_list);

  qtest::Result r = t.run({"c:\\lists\\temp.tmp", "D:\\FILES"});
  if (qtest::windows_binary()) {
    // Windows names "temp.tmp" and "TEMP.TMP" alike: the list is the run's
    // own "TEMP.TMP", which it refuses to take as such.
    EXPECT_EQ(r.err, qtest::banner() + "Error Code 3\n");
    EXPECT_EQ(t.tree.read("c/LISTS/temp.tmp"), qfault::old_list);
    return;
  }

  EXPECT_EQ(r.err, qtest::banner() + "Validating file c:\\lists\\temp.tmp . . .Validation Successful!\nWorking....Complete !\n");
  EXPECT_EQ(t.tree.read("c/LISTS/temp.tmp"), qfault::done_list);
  EXPECT_EQ(t.list(), qfault::old_list);
  EXPECT_FALSE(t.temp_left());
}

// A "TEMP.TMP" that a stopped run left behind is the user's own, and the
// next run takes it, whatever it holds.
TEST(Own_temp, LeftOverTempIsReused) {
  Tree t;
  t.tree.write(qfault::temp_rel, "99999999\r\n");

  qtest::Result r = t.run();

  EXPECT_EQ(r.err, complete);
  EXPECT_EQ(t.list(), qfault::done_list);
  EXPECT_FALSE(t.temp_left());
}

constexpr fs::perms read_write_all = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;

// What stands at "TEMP.TMP" before a run that must refuse it.
enum class Planted { hard_link, other_owner, other_owner_in_shared_dir };

struct Refusal_case {
  const char* what;
  Planted planted;
};

void PrintTo(const Refusal_case& c, std::ostream* os) { *os << c.what; }

class Refused_temp : public testing::TestWithParam<Refusal_case> {};

// An existing "TEMP.TMP" that is not a plain file of the user running is
// never emptied or read as the run's own: stop 3, nothing changed.
TEST_P(Refused_temp, StopsWithCodeThreeAndChangesNothing) {
  const Refusal_case& c = GetParam();
  const passwd* nobody = ::getpwnam("nobody");
  if (c.planted != Planted::hard_link) QUORVEX_SKIP_FOR_WINDOWS_BINARY("Wine runs only as the owner of its prefix");
  if (c.planted != Planted::hard_link && (::geteuid() != 0 || nobody == nullptr)) {
    GTEST_SKIP() << "needs root and a user nobody to give a file to another user";
  }
  Tree t;
  const std::string planted = "99,999,999\r\n";
  std::optional<qtest::Result> r;
  switch (c.planted) {
    case Planted::hard_link:
      t.tree.write("c/KEEP.TXT", planted);
      fs::create_hard_link(t.tree.at("c/KEEP.TXT"), t.tree.at(qfault::temp_rel));
      r = t.run();
      break;
    case Planted::other_owner:
      t.tree.write(qfault::temp_rel, planted);
      ASSERT_EQ(::chown(t.tree.at(qfault::temp_rel).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      ASSERT_EQ(::chmod(t.tree.at(qfault::temp_rel).c_str(), 0666), 0);
      r = t.run();
      break;
    case Planted::other_owner_in_shared_dir:
      // A directory every user may write to, as /tmp: root planted a
      // "TEMP.TMP" that anyone may write, and nobody runs.
      fs::permissions(t.tree.path(), fs::perms::all);
      for (const auto& e : fs::recursive_directory_iterator(t.tree.path())) {
        fs::permissions(e.path(), e.is_directory() ? fs::perms::all : read_write_all);
      }
      fs::permissions(t.tree.at("c/LISTS"), fs::perms::all | fs::perms::sticky_bit);
      t.tree.write(qfault::temp_rel, planted);
      ASSERT_EQ(::chmod(t.tree.at(qfault::temp_rel).c_str(), 0666), 0);
      r = qtest::run_binary_as_nobody(qfault::drives(t.tree), qfault::args);
      if (!r) GTEST_SKIP() << "running as the user nobody failed here";
      break;
  }
  struct stat before;
  ASSERT_EQ(::lstat(t.tree.at(qfault::temp_rel).c_str(), &before), 0);

  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->out, "");
  EXPECT_EQ(r->err, qtest::banner() + "Error Code 3\n");
  EXPECT_EQ(t.list(), qfault::old_list);
  EXPECT_EQ(t.tree.read(qfault::temp_rel), planted);
  if (c.planted == Planted::hard_link) {
    EXPECT_EQ(t.tree.read("c/KEEP.TXT"), planted);
  }
  struct stat after;
  ASSERT_EQ(::lstat(t.tree.at(qfault::temp_rel).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_nlink, before.st_nlink);
}

INSTANTIATE_TEST_SUITE_P(Planted, Refused_temp,
                         testing::Values(Refusal_case{"hard link to another file", Planted::hard_link},
                                         Refusal_case{"owned by another user", Planted::other_owner},
                                         Refusal_case{"planted by another user in a shared directory",
                                                      Planted::other_owner_in_shared_dir}),
                         [](const auto& info) { return qfault::test_name(info.param.what); });

// The files directory is the list's own: "*.*" matches the list, the two
// files and a link to "TEMP.TMP", but the run's "TEMP.TMP" is not counted,
// by its name or through the link.
TEST(Own_temp, IsNotCountedWhenTheFilesDirectoryIsTheListsOwn) {
  qtest::Temp_tree tree;
  const std::string entry = e2e::lines({"*.*         all of them"});
  const std::string list = entry + e2e::summary(e2e::old_value, e2e::old_value);
  tree.write("c/LISTS/LIST.TXT", list);
  tree.sized("c/LISTS/A.TXT", 1000);
  tree.sized("c/LISTS/B.TXT", 234);
  ASSERT_EQ(::symlink("TEMP.TMP", tree.at("c/LISTS/LINK.TMP").c_str()), 0);

  qtest::Result r = qtest::run_binary("C=" + tree.at("c"), {"C:\\LISTS\\LIST.TXT", "C:\\LISTS"});

  EXPECT_EQ(r.err, complete);
  const std::string bytes = quorvex::grouped(std::to_string(1000 + 234 + list.size()));
  EXPECT_EQ(tree.read("c/LISTS/LIST.TXT"), entry + e2e::summary(e2e::after(bytes), e2e::after("3")));
  EXPECT_FALSE(tree.exists("c/LISTS/TEMP.TMP"));
}

// The files directory is the list's own, and a file of the user's called
// "temp.tmp" lies beside the run's own "TEMP.TMP": the entry "TEMP.TMP"
// finds the user's file, as it would if the run's were not there, so a
// check afterwards finds the totals current.
TEST(Own_temp, LeavesItselfOutAndFindsTheUsersFileOfAnotherCase) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("on Windows names that differ only in letter case are one name");
  qtest::Temp_tree tree;
  const std::string entries = e2e::lines({"A.TXT       a file", "TEMP.TMP    the user's own"});
  tree.write("c/LISTS/LIST.TXT", entries + e2e::summary(e2e::old_value, e2e::old_value));
  tree.sized("c/LISTS/A.TXT", 1000);
  tree.sized("c/LISTS/temp.tmp", 4096);
  const std::string drives = "C=" + tree.at("c");
  const std::vector<std::string> args = {"C:\\LISTS\\LIST.TXT", "C:\\LISTS"};

  qtest::Result r = qtest::run_binary(drives, args);
  qtest::Result check = qtest::run_binary(drives, {"--check", args[0], args[1]});

  EXPECT_EQ(r.err, complete);
  EXPECT_EQ(tree.read("c/LISTS/LIST.TXT"), entries + e2e::summary(e2e::after("5,096"), e2e::after("2")));
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_FALSE(tree.exists("c/LISTS/TEMP.TMP"));
}

// A "TEMP.TMP" that cannot be deleted at the end is told right after
// "Complete !"; the totals are written and the run still completed.
TEST(Own_temp, TellsWhenItCannotBeDeleted) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  Tree t;
  qtest::Launch launch;
  launch.faults = "unlink@TEMP.TMP:1:EACCES";

  qtest::Result r = qtest::run_binary(qfault::drives(t.tree), {"--exit-code", qfault::args[0], qfault::args[1]}, launch);

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, complete + "Unable to delete TEMP.TMP\n");
  EXPECT_EQ(t.list(), qfault::done_list);
  EXPECT_TRUE(t.temp_left());
}

struct Replaced_case {
  const char* what;
  int nth_open;     // the open of "TEMP.TMP" before which it is replaced
  std::string err;  // standard error
};

void PrintTo(const Replaced_case& c, std::ostream* os) { *os << c.what; }

// The opens of "TEMP.TMP" in a run, in order: it is claimed, emptied for
// the size list, reopened to read that, renewed for the bytes number line
// and reopened to read it, then renewed and reopened for the count's line.
const std::vector<Replaced_case> replaced_cases = {
    {"before it is emptied for the size list", 2, qtest::banner() + "Error Code 5\n"},
    {"before the size list is read back", 3, working + ".Error Code 5\n"},
    {"before the bytes number line is written", 4, working + "..Error Code 5\n"},
    {"before the bytes number line is read back", 5, working + "...Error Code 5\n"},
    {"before the count's number line is written", 6, working + "...Error Code 5\n"},
    {"before the count's number line is read back", 7, working + "...Error Code 5\n"},
};

class Replaced_temp : public testing::TestWithParam<Replaced_case> {};

// Another file put in the place of "TEMP.TMP" while the run is held is
// neither read as the run's numbers nor emptied: stop 5, before anything
// is written into the list.
TEST_P(Replaced_temp, StopsWithCodeFiveAndLeavesTheOtherFileAlone) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  const Replaced_case& c = GetParam();
  Tree t;
  qtest::Launch launch;
  launch.faults = "open@TEMP.TMP:" + std::to_string(c.nth_open) + ":stop";
  qtest::Running run(qfault::drives(t.tree), qfault::args, launch);
  ASSERT_TRUE(run.wait_stopped());
  const std::string planted = "      77\r\n";
  t.tree.write("c/LISTS/PLANTED", planted);
  fs::rename(t.tree.at("c/LISTS/PLANTED"), t.tree.at(qfault::temp_rel));
  run.resume();
  qtest::Result r = run.finish();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(t.list(), qfault::old_list);
  EXPECT_EQ(t.tree.read(qfault::temp_rel), planted);
}

INSTANTIATE_TEST_SUITE_P(EachReopen, Replaced_temp, testing::ValuesIn(replaced_cases),
                         [](const auto& info) { return qfault::test_name(info.param.what); });

}  // namespace
