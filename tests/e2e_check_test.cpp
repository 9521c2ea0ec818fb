// --check end to end: the totals are measured and compared with what the
// list's number fields hold, and nothing is written anywhere: the list
// keeps its bytes and its modification time, and no "TEMP.TMP" is made.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace {

using e2e::lines;
using e2e::List_run;
using e2e::summary;

const std::string entries = lines({"Listing of the archive", "A.TXT       first", "B.TXT       second"});
const std::string validated = "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\n";

// The console of a check that reached its comparison.
std::string checked(const std::string& bytes_line, const std::string& files_line) {
  return qtest::banner() + validated + "Checking..\n" + "Total Bytes in this Directory:  " + bytes_line + "\n" +
         "Total Files in this Directory:  " + files_line + "\n";
}

struct Unchanged {
  explicit Unchanged(const List_run& run) : run_(run), bytes_(run.list()), status_(run.list_status()) {}
  void expect() const {
    EXPECT_EQ(run_.list(), bytes_);
    struct stat now = run_.list_status();
    EXPECT_EQ(now.st_ino, status_.st_ino);
    EXPECT_EQ(now.st_mtim.tv_sec, status_.st_mtim.tv_sec);
    EXPECT_EQ(now.st_mtim.tv_nsec, status_.st_mtim.tv_nsec);
    EXPECT_FALSE(run_.temp_left());
  }

 private:
  const List_run& run_;
  std::string bytes_;
  struct stat status_;
};

struct Check_case {
  std::string name;
  std::string list;  // what follows the entries
  bool files;        // whether A.TXT (1,234 bytes) and B.TXT (56 bytes) exist
  std::string err;
  int status;
};

void PrintTo(const Check_case& c, std::ostream* os) { *os << c.name; }

class Check : public testing::TestWithParam<Check_case> {};

TEST_P(Check, ComparesTheTotalsAndWritesNothing) {
  const Check_case& c = GetParam();
  List_run run(entries + c.list);
  if (c.files) {
    run.sized("A.TXT", 1234);
    run.sized("B.TXT", 56);
  }
  Unchanged unchanged(run);

  qtest::Result r = run.run({"--check"});

  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
  unchanged.expect();
}

const std::string blanks(15, ' ');
const std::string no_files = e2e::no_files_warning;
// A list without room for a field is one that is not set up, as for a run.
const std::string refused_after_checking = qtest::banner() + validated + "Checking..\n" +
                                           "\a\nPlease run KALDERN on file C:\\LISTS\\LIST.TXT first.\nError Code 4\n";

INSTANTIATE_TEST_SUITE_P(
    Lists, Check,
    testing::Values(
        Check_case{"Current", summary("1,290" + blanks, "2" + blanks), true,
                   checked("1,290 (current)", "2 (current)"), 0},
        Check_case{"CurrentInAnLfList", summary("1,290" + blanks, "2" + blanks, "\n"), true,
                   checked("1,290 (current)", "2 (current)"), 0},
        // Bytes past the end of the file are room.
        Check_case{"CurrentAtTheEndOfTheFile",
                   lines({"Total Bytes in this Directory:  1,290" + blanks}) + "Total Files in this Directory:  2", true,
                   checked("1,290 (current)", "2 (current)"), 0},
        Check_case{"BytesStale", summary("1,234" + blanks, "2" + blanks), true,
                   checked("1,290 (list holds: 1,234)", "2 (current)"), 1},
        Check_case{"CountStale", summary("1,290" + blanks, "3" + blanks), true,
                   checked("1,290 (current)", "2 (list holds: 3)"), 1},
        Check_case{"BothStale", summary(e2e::old_value, "1" + blanks), true,
                   checked("1,290 (list holds: old total, to be overwritten)", "2 (list holds: 1)"), 1},
        Check_case{"DigitsWithoutCommas", summary("1290" + blanks + " ", "2" + blanks), true,
                   checked("1,290 (list holds: 1290)", "2 (current)"), 1},
        Check_case{"BlankFields", summary(std::string(28, ' '), std::string(28, ' ')), true,
                   checked("1,290 (list holds: )", "2 (list holds: )"), 1},
        // The field is what a run would write over, the grouped number and
        // its 15 blanks: what follows is not part of it, and the blanks at
        // both of its ends do not count.
        Check_case{"TextBeyondTheField", summary("1,290" + blanks + "kept", "  2" + std::string(13, ' ') + "kept"), true,
                   checked("1,290 (current)", "2 (current)"), 0},
        Check_case{"TextJustInsideTheField", summary("1,290" + std::string(14, ' ') + "kept", "2" + blanks), true,
                   checked("1,290 (list holds: 1,290              kept)", "2 (current)"), 1},
        // What the list holds cannot drive a terminal: its control
        // characters are escaped, as names are.
        Check_case{"ControlCharactersInTheField",
                   summary("\x1b]0;PWNED\x07\x1b[2J" + std::string(14, ' '), "2" + blanks), true,
                   checked("1,290 (list holds: \\033]0;PWNED\\007\\033[2J)", "2 (current)"), 1},
        // What the list holds is shown up to the widest field, 28 bytes.
        Check_case{"OldValueCutAtTheWidestField", summary("99,999,999,999,999,999,999,999", "2" + blanks), true,
                   checked("1,290 (list holds: 99,999,999,999,999,999,999,9)", "2 (current)"), 1},
        // No file found is a result: 0 and 0 are compared like any totals.
        Check_case{"NoFilesAndZeros", summary("0" + blanks, "0" + blanks), false,
                   checked("0 (current)", "0 (current)") + no_files, 0},
        Check_case{"NoFilesAndOldTotals", summary("1,290" + blanks, "2" + blanks), false,
                   checked("0 (list holds: 1,290)", "0 (list holds: 2)") + no_files, 1},
        // A stop ends the check with status 2: a marker missing, or a field
        // without room, even one that holds the right total.
        Check_case{"FilesMarkerMissing", lines({"Total Bytes in this Directory:  1,290" + blanks}), true,
                   refused_after_checking, 2},
        Check_case{"BytesMarkerMissing", lines({"Total Files in this Directory:  2" + blanks}), true, e2e::refused(), 2},
        Check_case{"NoRoomBehindTheBytesMarker", summary("1,290", "2" + blanks), true, refused_after_checking, 2},
        Check_case{"NoRoomBehindTheFilesMarker", summary("1,290" + blanks, "2" + std::string(14, ' ')), true,
                   refused_after_checking, 2},
        Check_case{"FilesMarkerInsideTheBytesField",
                   lines({"Total Bytes in this Directory:  Total Files in this Directory:  2" + blanks}), true,
                   refused_after_checking, 2}),
    [](const auto& info) { return info.param.name; });

// A stop ends a check as it ends a run, with "Checking" for "Working":
// the same lines, but status 2, no "TEMP.TMP", and the list untouched.
struct Stop_case {
  std::string name;
  std::vector<std::string> args;  // "L" stands for the list, "D" for the files directory
};

void PrintTo(const Stop_case& c, std::ostream* os) { *os << c.name; }

class Check_stop : public testing::TestWithParam<Stop_case> {};

TEST_P(Check_stop, EndsTheCheckWithStatusTwo) {
  const Stop_case& c = GetParam();
  auto once = [&](std::vector<std::string> options) {
    List_run run(entries + summary("1,290" + blanks, "2" + blanks));
    run.sized("A.TXT", 1234);
    for (const std::string& a : c.args) options.push_back(a == "L" ? e2e::list_arg : a == "D" ? run.files_arg() : a);
    Unchanged unchanged(run);
    qtest::Result r = qtest::run_binary(run.drives(), options);
    bool temp_left = run.temp_left();
    if (options.front() == "--check") unchanged.expect();
    return std::make_pair(r, temp_left);
  };
  auto [plain, plain_temp] = once({"--"});
  auto [check, check_temp] = once({"--check"});
  std::string err = plain.err;
  if (std::size_t at = err.find("Working"); at != std::string::npos) err.replace(at, 7, "Checking");
  EXPECT_NE((plain.out + plain.err).find("Error Code"), std::string::npos);
  EXPECT_EQ(check.err, err);
  EXPECT_EQ(check.out, plain.out);
  EXPECT_EQ(check.status, 2);
  EXPECT_FALSE(check_temp);
}

INSTANTIATE_TEST_SUITE_P(Stops, Check_stop,
                         testing::Values(Stop_case{"Usage", {"L"}},
                                         Stop_case{"ListDriveNotSelected", {"F:\\LIST.TXT", "D"}},
                                         Stop_case{"ListDirectoryMissing", {"C:\\NOPE\\LIST.TXT", "D"}},
                                         Stop_case{"ListMissing", {"C:\\LISTS\\NONE.TXT", "D"}},
                                         Stop_case{"FilesDriveNotSelected", {"L", "F:\\FILES"}},
                                         Stop_case{"FilesDirectoryMissing", {"L", "D:\\NOPE"}},
                                         Stop_case{"FilesDirectoryWithoutLetter", {"L", "\\FILES"}}),
                         [](const auto& info) { return info.param.name; });

// A check makes no "TEMP.TMP" and so needs no claim of it: it completes
// while another run holds that claim.
TEST(Check, NeedsNoClaimOfTheTemporaryFile) {
  List_run run(entries + summary("1,290" + blanks, "2" + blanks));
  run.sized("A.TXT", 1234);
  run.sized("B.TXT", 56);
  int temp = ::open(run.tree().at("c/LISTS/TEMP.TMP").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(temp, 0);
  ASSERT_EQ(::flock(temp, LOCK_EX | LOCK_NB), 0);

  qtest::Result r = run.run({"--check"});
  ::close(temp);

  EXPECT_EQ(r.err, checked("1,290 (current)", "2 (current)"));
  EXPECT_EQ(r.status, 0);
}

// A check shares the list's lock with other readers: it goes on beside a
// shared holder, and waits, saying where, while the list is locked for a
// run that writes.
TEST(Check, SharesTheListsLock) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::linux_locks_unseen);
  List_run run(entries + summary("1,290" + blanks, "2" + blanks));
  run.sized("A.TXT", 1234);
  run.sized("B.TXT", 56);
  const std::string current = checked("1,290 (current)", "2 (current)");
  int list = ::open(run.tree().at("c/LISTS/LIST.TXT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(list, 0);
  ASSERT_EQ(::flock(list, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(run.run({"--check"}).err, current);

  ASSERT_EQ(::flock(list, LOCK_EX | LOCK_NB), 0);
  qtest::Running check(run.drives(), {"--check", e2e::list_arg, run.files_arg()}, qtest::Launch{});
  const std::string waiting = "Waiting for another run in C:\\LISTS\n";
  ASSERT_TRUE(check.wait_for_err(waiting)) << check.err();
  ASSERT_TRUE(check.wait_for_lock_wait());
  EXPECT_EQ(check.err(), qtest::banner() + waiting);
  ::close(list);
  qtest::Result r = check.finish();

  EXPECT_EQ(r.err, qtest::banner() + waiting + current.substr(qtest::banner().size()));
  EXPECT_EQ(r.status, 0);
}

// A "TEMP.TMP" that an earlier run left stays as it is.
TEST(Check, LeavesAnEarlierTemporaryFileAlone) {
  List_run run(entries + summary("1,290" + blanks, "2" + blanks));
  run.sized("A.TXT", 1234);
  run.sized("B.TXT", 56);
  run.tree().write("c/LISTS/TEMP.TMP", "    1234\r\n");

  qtest::Result r = run.run({"--check"});

  EXPECT_EQ(r.err, checked("1,290 (current)", "2 (current)"));
  EXPECT_EQ(run.temp(), "    1234\r\n");
}

// A check after a run finds the list current; one after a file grew
// finds it stale, and the run after that makes it current again.
TEST(Check, AgreesWithTheRun) {
  List_run run(entries + summary(std::string(28, ' '), std::string(28, ' ')));
  run.sized("A.TXT", 1234);
  run.sized("B.TXT", 56);
  ASSERT_EQ(run.run().err, e2e::completed());
  EXPECT_EQ(run.run({"--check"}).status, 0);
  run.sized("B.TXT", 1000000);
  qtest::Result stale = run.run({"--check"});
  EXPECT_EQ(stale.err, checked("1,001,234 (list holds: 1,290)", "2 (current)"));
  EXPECT_EQ(stale.status, 1);
  ASSERT_EQ(run.run().err, e2e::completed());
  EXPECT_EQ(run.run({"--check", "--exit-code"}).status, 0);
}

// Files that bear on "TEMP.TMP", the one an update takes up beside the
// list and others of that name: a check measures and names exactly what
// the update then does, before it and after it.
struct Temp_case {
  std::string name;
  std::function<void(const qtest::Temp_tree&)> setup;
  std::string files_arg;  // the list's own directory, or D:\FILES
  std::string bytes;      // the totals both write and measure
  std::string files;
  std::string out;        // --missing and --unlisted, both times
  bool linux_names;       // names that the Windows program cannot be given
};

void PrintTo(const Temp_case& c, std::ostream* os) { *os << c.name; }

class Check_and_update : public testing::TestWithParam<Temp_case> {};

TEST_P(Check_and_update, AgreeAboutTheTemporaryFile) {
  const Temp_case& c = GetParam();
  if (c.linux_names) QUORVEX_SKIP_FOR_WINDOWS_BINARY("its names are Linux names");
  List_run run(lines({"A.TXT       first", "TEMP.TMP    not a file of the collection"}) +
               summary(std::string(28, ' '), std::string(28, ' ')));
  run.tree().sized("c/LISTS/A.TXT", 1);
  run.sized("A.TXT", 1234);
  c.setup(run.tree());
  const std::vector<std::string> args = {"--missing", "--unlisted", e2e::list_arg, c.files_arg};
  std::vector<std::string> check_args = args;
  check_args.insert(check_args.begin(), "--check");

  const qtest::Result before = qtest::run_binary(run.drives(), check_args);
  const qtest::Result updated = qtest::run_binary(run.drives(), args);
  const qtest::Result after = qtest::run_binary(run.drives(), check_args);

  EXPECT_EQ(before.err, checked(c.bytes + " (list holds: )", c.files + " (list holds: )"));
  EXPECT_EQ(before.out, c.out);
  EXPECT_EQ(before.status, 1);
  EXPECT_EQ(updated.err, e2e::completed());
  EXPECT_EQ(updated.out, c.out);
  const std::string written = run.list();
  EXPECT_NE(written.find("Total Bytes in this Directory:  " + c.bytes + " "), std::string::npos) << written;
  EXPECT_NE(written.find("Total Files in this Directory:  " + c.files + " "), std::string::npos) << written;
  EXPECT_EQ(after.err, checked(c.bytes + " (current)", c.files + " (current)"));
  EXPECT_EQ(after.out, c.out);
  EXPECT_EQ(after.status, 0);
}

// The list is 185 bytes long, with its totals in place as well.
INSTANTIATE_TEST_SUITE_P(
    Files, Check_and_update,
    testing::Values(
        // A link to the list is the list, which the update holds locked: no
        // other run's claim, so it is counted like any file.
        Temp_case{"SymbolicLinkToTheListInTheFilesDirectory",
                  [](const qtest::Temp_tree& t) {
                    ASSERT_EQ(::symlink("../../c/LISTS/LIST.TXT", t.at("d/FILES/TEMP.TMP").c_str()), 0);
                  },
                  "D:\\FILES", "1,419", "2", "", true},
        Temp_case{"HardLinkToTheListInTheFilesDirectory",
                  [](const qtest::Temp_tree& t) {
                    ASSERT_EQ(::link(t.at("c/LISTS/LIST.TXT").c_str(), t.at("d/FILES/TEMP.TMP").c_str()), 0);
                  },
                  "D:\\FILES", "1,419", "2", "", false},
        // In the list's own directory a user's "temp.tmp" is no "TEMP.TMP":
        // it is counted under its own name, and named when no entry does.
        Temp_case{"UsersFileOfAnotherCaseInTheListsDirectory",
                  [](const qtest::Temp_tree& t) { t.write("c/LISTS/temp.tmp", "abc"); }, "C:\\LISTS", "4", "2", "",
                  true},
        Temp_case{"UsersUnlistedFileOfAnotherCaseInTheListsDirectory",
                  [](const qtest::Temp_tree& t) {
                    t.write("c/LISTS/temp.tmp", "abc");
                    t.write("c/LISTS/LIST.TXT", lines({"A.TXT       first"}) +
                                                    summary(std::string(28, ' '), std::string(28, ' ')));
                  },
                  "C:\\LISTS", "1", "1", "unlisted temp.tmp\n", true},
        // One that an earlier run left there is what the update takes up as
        // its own: counted by neither, the entry finding the user's file.
        Temp_case{"EarlierTemporaryFileInTheListsDirectory",
                  [](const qtest::Temp_tree& t) {
                    t.write("c/LISTS/TEMP.TMP", "left behind");
                    t.write("c/LISTS/temp.tmp", "abc");
                  },
                  "C:\\LISTS", "4", "2", "", true},
        Temp_case{"EarlierTemporaryFileAloneInTheListsDirectory",
                  [](const qtest::Temp_tree& t) { t.write("c/LISTS/TEMP.TMP", "left behind"); }, "C:\\LISTS", "1",
                  "1", "missing TEMP.TMP\n", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
