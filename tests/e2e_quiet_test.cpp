// --quiet, end to end: a run that succeeds prints nothing on standard
// error, and one that stops prints the stop's own lines only, without the
// progress around them; the warnings still show.  Standard output, the
// list and the exit status are those of the same run without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/support.h"

namespace {

using e2e::List_run;

const std::string entries = e2e::lines({"A.TXT       the one file"});
// Must stay below entries, since namespace-scope constants are initialised in the order they are
// defined here.
const std::string list_text = entries + e2e::summary(e2e::old_value, e2e::old_value);

struct Quiet_case {
  std::string name;
  std::vector<std::string> args;  // "L" and "D" stand for the list path and the files directory
  std::string out;
  std::string err;  // standard error of the quiet run
  int status;       // with --exit-code
  // Called once the list and A.TXT exist, so it can add files or overwrite the list; null leaves
  // the tree as it is.
  std::function<void(const List_run&)> setup = nullptr;
  // Empty means no faults, and also lets the case run against the Windows binary.
  std::string faults = "";  // fault-shim rules for both runs
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Quiet_case.
void PrintTo(const Quiet_case& c, std::ostream* os) { *os << c.name; }

class Quiet : public testing::TestWithParam<Quiet_case> {};

struct Ran {
  qtest::Result result;
  std::string list;
};

// Builds a new tree on each call, so the quiet and the loud run start from the same list and
// neither sees what the other wrote. The list is read back before returning because the tree
// belongs to the local run.
Ran run_once(const Quiet_case& c, bool quiet, const std::optional<std::string>& drives_suffix = {}) {
  List_run run(list_text);
  run.sized("A.TXT", 1234);
  if (c.setup) c.setup(run);
  // The expected statuses depend on this option: without it, even a refused list ends with status
  // 0.
  std::vector<std::string> args = {"--exit-code"};
  if (quiet) args.push_back("-q");
  // Only an argument that is exactly "L" or "D" is replaced; "D:\\" passes through unchanged. The
  // quiet CheckStale run thus gets --exit-code -q --check C:\LISTS\LIST.TXT D:\FILES.
  for (const std::string& a : c.args) args.push_back(a == "L" ? e2e::list_arg : a == "D" ? run.files_arg() : a);
  qtest::Launch launch;
  launch.faults = c.faults;
  qtest::Result r = qtest::run_binary(run.drives() + drives_suffix.value_or(""), args, launch);
  return {r, run.list()};
}

TEST_P(Quiet, PrintsOnlyWhatIsNoProgress) {
  const Quiet_case& c = GetParam();
  if (!c.faults.empty()) QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  Ran quiet = run_once(c, true);
  Ran loud = run_once(c, false);
  EXPECT_EQ(quiet.result.err, c.err);
  EXPECT_EQ(quiet.result.out, c.out);
  EXPECT_EQ(quiet.result.status, c.status);
  EXPECT_EQ(loud.result.out, c.out);
  EXPECT_EQ(loud.result.status, c.status);
  // Compared with each other rather than with a fixed text, so this holds both for cases that
  // update the list and for those that leave it alone.
  EXPECT_EQ(quiet.list, loud.list);
}

// Holds neither summary marker, so a run refuses it with Error Code 4.
const std::string bare_list = "A.TXT\r\n";

// In plain runs that stop, the status equals the printed error code, except for usage errors,
// which print 0 and exit with 64. With --check the statuses differ: 0 when the totals are current,
// 1 when stale, 2 when the check stops, even though the text still says Error Code 4.
INSTANTIATE_TEST_SUITE_P(
    EachEnd, Quiet,
    testing::Values(
        Quiet_case{"Success", {"L", "D"}, "", "", 0},
        Quiet_case{"SuccessWithFindings", {"--missing", "--unlisted", "L", "D"}, "unlisted B.TXT\n", "", 0,
                   [](const List_run& r) { r.file("B.TXT", "b"); }},
        Quiet_case{"Usage", {"L"}, "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n", "", 64},
        Quiet_case{"UnknownOption", {"L", "D", "--xyz"}, "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n",
                   "quorvex: unknown option '--xyz'\nTry 'quorvex --help' for more information.\n", 64},
        Quiet_case{"DriveNotSelected", {"L", "F:\\FILES"}, "", "Error changing to drive F:\nError Code 1\n", 1},
        Quiet_case{"DirectoryMissing", {"L", "D:\\NOPE"}, "", "chdir(): No such file or directory\nError Code 2\n", 2},
        Quiet_case{"ListMissing", {"C:\\LISTS\\NONE.TXT", "D"}, "", "Error Code 3\n", 3},
        Quiet_case{"ReadFailed", {"L", "D"}, "", "Unable to read file A.TXT\nError Code 3\n", 3, nullptr,
                   "fstatat@FILES/A.TXT:1:EIO"},
        Quiet_case{"WriteFailed", {"L", "D"}, "", "Unable to write file C:\\LISTS\\LIST.TXT\nError Code 3\n", 3, nullptr,
                   "pwrite@LIST.TXT:1:ENOSPC"},
        Quiet_case{"NotSetUp", {"L", "D"}, "", "\a\nPlease run KALDERN on file C:\\LISTS\\LIST.TXT first.\nError Code 4\n", 4,
                   [](const List_run& r) { r.tree().write("c/LISTS/LIST.TXT", bare_list); }},
        Quiet_case{"SizesUnreadable", {"L", "D"}, "", "Error Code 5\n", 5, nullptr, "open@TEMP.TMP:3:EIO"},
        Quiet_case{"NoFilesFound", {"L", "D:\\"}, "", e2e::no_files_warning, 6},
        Quiet_case{"CheckCurrent", {"--check", "L", "D"}, "", "", 0,
                   [](const List_run& r) {
                     // The totals A.TXT gives, 1,234 bytes in 1 file, each padded to the 28
                     // characters of old_value.
                     r.tree().write("c/LISTS/LIST.TXT",
                                    entries + e2e::summary("1,234" + std::string(23, ' '), "1" + std::string(27, ' ')));
                   }},
        Quiet_case{"CheckStale", {"--check", "L", "D"}, "", "", 1},
        Quiet_case{"CheckStopped", {"--check", "L", "D"}, "",
                   "\a\nPlease run KALDERN on file C:\\LISTS\\LIST.TXT first.\nError Code 4\n", 2,
                   [](const List_run& r) { r.tree().write("c/LISTS/LIST.TXT", bare_list); }}),
    [](const auto& info) { return info.param.name; });

// A malformed drive table entry is still told, and the run is otherwise
// silent.
TEST(Quiet, StillShowsTheDriveTableWarnings) {
  List_run run(list_text);
  run.sized("A.TXT", 1234);
  // The bad entry comes after the good ones, so C: and D: still resolve and the run completes.
  qtest::Result r = qtest::run_binary(run.drives() + ";junk", {"-q", e2e::list_arg, run.files_arg()});
  EXPECT_EQ(r.err, "QUORVEX_DRIVES: ignoring malformed entry \"junk\"\n");
  EXPECT_EQ(r.out, "");
  // "1,234" and its 15 blanks cover 20 of the 28 old characters, leaving "rwritten" behind them.
  EXPECT_EQ(run.list(), entries + e2e::summary(e2e::after("1,234"), e2e::after("1")));
}

// A run that waits for another says nothing about it.
TEST(Quiet, WaitsWithoutSayingSo) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::linux_locks_unseen);
  List_run run(list_text);
  run.sized("A.TXT", 1234);
  // Close-on-exec matters: a flock lock lasts until every copy of the descriptor is closed, so one
  // inherited by the run would keep it waiting after the close below.
  int list = ::open(run.tree().at("c/LISTS/LIST.TXT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(list, 0);
  ASSERT_EQ(::flock(list, LOCK_EX | LOCK_NB), 0);
  qtest::Running quiet(run.drives(), {"--quiet", e2e::list_arg, run.files_arg()}, qtest::Launch{});
  // Without this, the empty standard error checked next could just mean that the run had not
  // reached the lock yet.
  ASSERT_TRUE(quiet.wait_for_lock_wait());
  EXPECT_EQ(quiet.err(), "");
  ::close(list);
  // Has to follow the close, which releases the lock; before it, the test and the run would wait
  // for each other.
  qtest::Result r = quiet.finish();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run.list(), entries + e2e::summary(e2e::after("1,234"), e2e::after("1")));
}

}  // namespace
