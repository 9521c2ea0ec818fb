// --missing and --unlisted end to end: the entries that matched no file
// and the files that no entry matched, on standard output after the run
// or the check, alone or with the other options.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace fs = std::filesystem;

namespace {

using e2e::after;
using e2e::lines;
using e2e::List_run;
using e2e::summary;

// Typos, a name listed twice, wildcards that match and one that does not,
// a long name cut to 12 characters, a name in other letter case, and the
// lines that hold a blank in their name field or name nothing.
const std::string entries = lines({
    "Listing of the archive",
    "",
    "README.TXT  what to read first",
    "READNE.TXT  a typo",
    "data.bin    the measurements",
    "*.LOG       every log file",
    "*.BAK       every backup",
    "holiday_photo.jpg",
    "READNE.TXT  the typo again",
    "README.TXT  listed twice",
    "   indented description",
    "C:\\OLD.TXT  a path, not a name",
    "GONE",
});
const std::string list_text = entries + summary(e2e::old_value, e2e::old_value);

const std::string missing_lines =
    "missing READNE.TXT\nmissing *.BAK\nmissing holiday_phot\nmissing READNE.TXT\n"
    "missing C:\\\\OLD.TXT\nmissing GONE\n";
// In byte order; the dot file, the directory, the FIFO and the dangling
// link are no files for the search.
const std::string unlisted_lines = "unlisted NEW.TXT\nunlisted holiday_photo.jpg\nunlisted link.txt\nunlisted notes\n";

// The files directory: README.TXT 100, DATA.BIN 20, a.log 3, B.LOG 4
// (listed twice: 100 twice), and the files that no entry names.
void fill(const List_run& run) {
  run.sized("README.TXT", 100);
  run.sized("DATA.BIN", 20);
  run.sized("a.log", 3);
  run.sized("B.LOG", 4);
  run.sized("holiday_photo.jpg", 5000);
  run.sized("NEW.TXT", 7);
  run.sized("notes", 1);
  run.sized(".hidden", 1);
  run.tree().dir(run.files_rel("SUBDIR"));
  // Windows has no FIFOs; Wine lists one as a file it cannot query.
  if (!qtest::windows_binary()) {
    ASSERT_EQ(::mkfifo(run.tree().at(run.files_rel("PIPE")).c_str(), 0600), 0);
  }
  ASSERT_EQ(::symlink("NEW.TXT", run.tree().at(run.files_rel("link.txt")).c_str()), 0);
  ASSERT_EQ(::symlink("NOWHERE", run.tree().at(run.files_rel("dangling")).c_str()), 0);
}

const std::string bytes_total = "227";  // 100 + 20 + 3 + 4 + 100
const std::string file_count = "5";
const std::string validated = "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\n";

struct Combination {
  std::string name;
  std::vector<std::string> options;
  bool missing;
  bool unlisted;
  bool check;
  int status;
};

void PrintTo(const Combination& c, std::ostream* os) { *os << c.name; }

class Findings : public testing::TestWithParam<Combination> {};

TEST_P(Findings, FollowTheRunOnStandardOutput) {
  const Combination& c = GetParam();
  List_run run(list_text);
  fill(run);

  qtest::Result r = run.run(c.options);

  EXPECT_EQ(r.out, (c.missing ? missing_lines : "") + (c.unlisted ? unlisted_lines : ""));
  EXPECT_EQ(r.status, c.status);
  EXPECT_FALSE(run.temp_left());
  if (c.check) {
    EXPECT_EQ(r.err, qtest::banner() + validated + "Checking..\nTotal Bytes in this Directory:  " + bytes_total +
                         " (list holds: old total, to be overwritten)\nTotal Files in this Directory:  " + file_count +
                         " (list holds: old total, to be overwritten)\n");
    EXPECT_EQ(run.list(), list_text);
  } else {
    EXPECT_EQ(r.err, e2e::completed());
    EXPECT_EQ(run.list(), entries + summary(after(bytes_total), after(file_count)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, Findings,
    testing::Values(Combination{"None", {}, false, false, false, 0},
                    Combination{"Missing", {"--missing"}, true, false, false, 0},
                    Combination{"Unlisted", {"--unlisted"}, false, true, false, 0},
                    Combination{"Both", {"--missing", "--unlisted"}, true, true, false, 0},
                    Combination{"BothTheOtherWayRound", {"--unlisted", "--missing"}, true, true, false, 0},
                    Combination{"BothWithExitCode", {"--exit-code", "--unlisted", "--missing"}, true, true, false, 0},
                    Combination{"Check", {"--check"}, false, false, true, 1},
                    Combination{"CheckMissing", {"--check", "--missing"}, true, false, true, 1},
                    Combination{"CheckUnlisted", {"--unlisted", "--check"}, false, true, true, 1},
                    Combination{"CheckBoth", {"--missing", "--check", "--unlisted"}, true, true, true, 1},
                    Combination{"All", {"--missing", "--check", "--unlisted", "--exit-code"}, true, true, true, 1}),
    [](const auto& info) { return info.param.name; });

// A files directory that is the list's own directory: the list, a hard
// link to it and "TEMP.TMP" are never reported.
TEST(Unlisted, LeavesOutTheListAndTheTemporaryFile) {
  for (const char* option : {"--unlisted", "--check"}) {
    SCOPED_TRACE(option);
    List_run run(lines({"A.TXT       the one file"}) + summary("10" + std::string(26, ' '), "1" + std::string(27, ' ')));
    run.tree().sized("c/LISTS/A.TXT", 10);
    run.tree().sized("c/LISTS/B.TXT", 20);
    run.tree().write("c/LISTS/TEMP.TMP", "left by an earlier run\r\n");
    fs::create_hard_link(run.tree().at("c/LISTS/LIST.TXT"), run.tree().at("c/LISTS/SAME.TXT"));
    std::vector<std::string> args{option, e2e::list_arg, "C:\\LISTS"};
    if (args[0] == "--check") args.insert(args.begin(), "--unlisted");

    qtest::Result r = qtest::run_binary(run.drives(), args);

    EXPECT_EQ(r.out, "unlisted B.TXT\n");
    EXPECT_EQ(r.status, 0);
  }
}

// Nothing is reported after a stop: the run did not get through.
TEST(Findings, AreNotReportedAfterAStop) {
  List_run run(entries + lines({"Total Bytes in this Directory:  1"}));
  fill(run);
  qtest::Result r = run.run({"--missing", "--unlisted"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.substr(r.err.size() - 13), "Error Code 4\n");
}

// No file found: every named entry is missing, every file unlisted, after
// the warning.
TEST(Findings, FollowTheNoFilesWarning) {
  List_run run(lines({"A.TXT", "B.TXT       second"}) + summary(std::string(28, ' '), std::string(28, ' ')));
  run.sized("C.TXT", 1);
  qtest::Result r = run.run({"--missing", "--unlisted", "--exit-code"});
  EXPECT_EQ(r.out, "missing A.TXT\nmissing B.TXT\nunlisted C.TXT\n");
  EXPECT_EQ(r.err, e2e::completed() + e2e::no_files_warning);
  EXPECT_EQ(r.status, 6);
}

// A name is printed on one line, escaped where it could break or forge
// one, and the line reads back into its bytes: a file name holding a line
// end and a forged finding, list entries with control characters and
// with bytes that are not UTF-8 (in a list read as UTF-8).
TEST(Findings, PrintEveryNameOnALineOfItsOwn) {
  List_run run(lines({"A.TXT       is there", "x\x1b[2J", "\x82" "CRIT.TXT", "caf\xc3\xa9.txt"}) +
               summary(std::string(28, ' '), std::string(28, ' ')));
  run.sized("A.TXT", 1);
  const bool forged = !qtest::windows_binary();  // Windows names hold no line end
  if (forged) run.sized("x\nmissing A.TXT", 2);

  qtest::Result r = run.run({"--missing", "--unlisted", "--codepage=utf-8"});

  EXPECT_EQ(r.out, std::string("missing x\\033[2J\nmissing \\202CRIT.TXT\nmissing caf\xc3\xa9.txt\n") +
                       (forged ? "unlisted x\\nmissing A.TXT\n" : ""));
  EXPECT_EQ(r.err, e2e::completed());
}

}  // namespace
