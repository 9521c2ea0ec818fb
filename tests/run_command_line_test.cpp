// The command line and the drive table a run starts from: the usage stop,
// the banner, and what QUORVEX_DRIVES maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "run/version.h"
#include "tests/e2e_support.h"
#include "tests/support.h"

namespace {

// Runs of the binary, and of the program in-process, are compared byte for byte with the expected
// text on each output stream. Too few arguments end in the usage text on standard output; the
// banner, progress and errors go to standard error. Most of the runs of the binary work on a fresh
// directory tree whose c and d directories serve as drives, so a changed or unchanged list shows
// how far a run came. The in-process runs also read the drive state back from the system object
// afterwards. Messages about the drive table come ahead of everything else a run prints.
const std::string usage = "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n";
const std::string list_text = e2e::lines({"A.TXT       the one file"}) + e2e::summary(e2e::old_value, e2e::old_value);
const std::string list_done = e2e::lines({"A.TXT       the one file"}) + e2e::summary(e2e::after("1,234"), e2e::after("1"));

// A list in c/LISTS naming A.TXT of 1234 bytes in d/FILES.
struct Tree_of_one_list {
  Tree_of_one_list() {
    tree.write("c/LISTS/LIST.TXT", list_text);
    tree.sized("d/FILES/A.TXT", 1234);
  }
  std::string drives() const { return "C=" + tree.at("c") + ";D=" + tree.at("d"); }
  qtest::Temp_tree tree;
};

TEST(Usage, FewerThanTwoArgumentsShowTheUsageOnStandardOutput) {
  // An empty string still counts as one argument, so the last row stops for the number of
  // arguments, not for an empty path.
  const std::vector<std::vector<std::string>> arg_lists = {{}, {"C:\\LISTS\\LIST.TXT"}, {""}};
  for (const std::vector<std::string>& args : arg_lists) {
    SCOPED_TRACE(args.size());
    Tree_of_one_list t;
    qtest::Result r = qtest::run_binary(t.drives(), args);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The stop comes before the list is touched: its old totals stay and no temporary file is
    // left.
    EXPECT_EQ(t.tree.read("c/LISTS/LIST.TXT"), list_text);
    EXPECT_FALSE(t.tree.exists("c/LISTS/TEMP.TMP"));
  }
}

TEST(Usage, NamesTheProgramByItsFileNameWithoutDirectoryOrExtension) {
  struct Row {
    std::vector<std::string> args;
    std::string name;
  };
  // Here the first element is the program path itself, which run_binary is not given. Only the
  // last extension goes, so "C:QV.OLD.EXE" becomes "QV.OLD". An empty path and a wholly empty
  // argument list both give an empty name, with the spaces around it still printed.
  const std::vector<Row> rows = {
      {{"C:\\BIN\\QV.EXE"}, "QV"},
      {{"/usr/local/bin/quorvex", "C:\\LISTS\\LIST.TXT"}, "quorvex"},
      {{"qv"}, "qv"},
      {{"C:QV.OLD.EXE"}, "QV.OLD"},
      {{""}, ""},
      {{}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    qtest::Temp_tree tree;
    dos::System sys(dos::parse_drive_table("C=" + tree.path()));
    qtest::In_process r = qtest::run_in_process(sys, row.args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.result.out, "Syntax is:  " + row.name + " [PATH FILE] [PATH TO FILES]\nError Code 0\n");
    EXPECT_EQ(r.result.err, "");
  }
}

TEST(Usage, OnlyTheStartUpSelectionOfCHasChanged) {
  qtest::Temp_tree tree;
  tree.dir("c/HERE");
  tree.dir("d/THERE");
  dos::System sys(dos::parse_drive_table("C=" + tree.at("c") + ";D=" + tree.at("d")));
  // Naming the drive sets the current directory of C: without selecting C:. The later "\\THERE"
  // has no drive, so D: must be selected before it.
  ASSERT_EQ(sys.chdir("C:\\HERE"), 0);
  ASSERT_EQ(sys._chdrive(4), 0);
  ASSERT_EQ(sys.chdir("\\THERE"), 0);
  qtest::In_process r = qtest::run_in_process(sys, {"quorvex", "C:\\LISTS\\LIST.TXT"});
  EXPECT_EQ(r.code, 0);
  // getdisk counts from 0 and _chdrive from 1: the run began on drive 4, D:, and ends on 2, C:.
  // Both current directories are as they were set.
  EXPECT_EQ(sys.getdisk(), 2);
  EXPECT_EQ(sys.fullpath("C:"), "C:\\HERE");
  EXPECT_EQ(sys.fullpath("D:"), "D:\\THERE");
}

TEST(Usage, WithoutDriveCTheCurrentDriveStays) {
  qtest::Temp_tree tree;
  tree.dir("d");
  tree.dir("e/THERE");
  dos::System sys(dos::parse_drive_table("D=" + tree.at("d") + ";E=" + tree.at("e")));
  // E: is chosen rather than D:, the first drive in the table, so that falling back to the first
  // mapped drive would show. Drive 5 here is 4 for getdisk below.
  ASSERT_EQ(sys._chdrive(5), 0);
  ASSERT_EQ(sys.chdir("\\THERE"), 0);
  qtest::In_process r = qtest::run_in_process(sys, {"quorvex"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(sys.getdisk(), 4);
  // "." resolves through the current drive and its current directory, so one check covers both.
  EXPECT_EQ(sys.fullpath("."), "E:\\THERE");
}

TEST(Banner, IsTheVersionLineAndANoticeOf36Characters) {
  Tree_of_one_list t;
  // E: is not in the table, so the run stops right behind the banner and standard error holds just
  // the two banner lines and the error.
  qtest::Result r = qtest::run_binary(t.drives(), {"E:\\LIST.TXT", "D:\\FILES"});
  const std::string version = "QUORVEX v1.1\n";
  ASSERT_EQ(r.err.substr(0, version.size()), version);
  std::size_t end = r.err.find('\n', version.size());
  // Without a second newline the lengths below would be computed from npos, so the test must end
  // here.
  ASSERT_NE(end, std::string::npos);
  std::string notice = r.err.substr(version.size(), end - version.size());
  EXPECT_EQ(notice.size(), 36u);
  // The character is taken as unsigned because isprint is undefined for negative values other than
  // EOF.
  EXPECT_TRUE(std::all_of(notice.begin(), notice.end(), [](unsigned char c) { return std::isprint(c); })) << notice;
  EXPECT_EQ(r.err.substr(0, end + 1), qtest::banner());
  EXPECT_EQ(r.err.substr(end + 1), "Error changing to drive E:\nError Code 1\n");
}

TEST(Drives_variable, EachMalformedEntryIsToldOnStandardErrorAndIgnored) {
  struct Row {
    std::string text;
    std::string err;
  };
  // Entries are separated by semicolons only, so the text with a comma is told as one entry.
  // Letters are compared without case and shown in upper case: "c=/tmp" repeats "C=/". Three
  // entries for D: still give a single message.
  const std::vector<Row> rows = {
      {"junk", "QUORVEX_DRIVES: ignoring malformed entry \"junk\"\n"},
      {"C=relative/dir", "QUORVEX_DRIVES: ignoring malformed entry \"C=relative/dir\"\n"},
      {"1=/tmp", "QUORVEX_DRIVES: ignoring malformed entry \"1=/tmp\"\n"},
      {"C=", "QUORVEX_DRIVES: ignoring malformed entry \"C=\"\n"},
      {"c=/tmp,d=/tmp", "QUORVEX_DRIVES: ignoring malformed entry \"c=/tmp,d=/tmp\"\n"},
      {"C=/;=/tmp;DD=/tmp",
       "QUORVEX_DRIVES: ignoring malformed entry \"=/tmp\"\nQUORVEX_DRIVES: ignoring malformed entry \"DD=/tmp\"\n"},
      {"C=/;C=/tmp", "QUORVEX_DRIVES: drive C: given twice; the later entry is used\n"},
      {"d=/;C=/;D=/tmp;D=/", "QUORVEX_DRIVES: drive D: given twice; the later entry is used\n"},
      {"C=/;junk;c=/tmp",
       "QUORVEX_DRIVES: ignoring malformed entry \"junk\"\n"
       "QUORVEX_DRIVES: drive C: given twice; the later entry is used\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // With no arguments each run ends at the usage stop, which needs no drive and prints no
    // banner, leaving just the table's messages on standard error.
    qtest::Result r = qtest::run_binary(row.text, {});
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Drives_variable, TheRunGoesOnWithTheWellFormedEntries) {
  Tree_of_one_list t;
  // The entry with a colon in place of "=" does not count as a first D:, so the good one behind it
  // brings no "given twice" message.
  qtest::Result r = qtest::run_binary("C=" + t.tree.at("c") + ";D:" + t.tree.at("d") + ";D=" + t.tree.at("d"),
                                      {"C:\\LISTS\\LIST.TXT", "D:\\FILES"});
  EXPECT_EQ(r.err, "QUORVEX_DRIVES: ignoring malformed entry \"D:" + t.tree.at("d") + "\"\n" + e2e::completed());
  EXPECT_EQ(t.tree.read("c/LISTS/LIST.TXT"), list_done);
}

TEST(Drives_variable, ALetterGivenTwiceIsToldAndTheLaterEntryUsed) {
  Tree_of_one_list t;
  // The first C: entry points at the d directory, which has no LISTS, so the run can complete only
  // through the later one.
  qtest::Result r = qtest::run_binary("C=" + t.tree.at("d") + ";D=" + t.tree.at("d") + ";C=" + t.tree.at("c"),
                                      {"C:\\LISTS\\LIST.TXT", "D:\\FILES"});
  EXPECT_EQ(r.err, "QUORVEX_DRIVES: drive C: given twice; the later entry is used\n" + e2e::completed());
  EXPECT_EQ(t.tree.read("c/LISTS/LIST.TXT"), list_done);
}

// A host path as a path on the drive of the host's root: C: when the
// drive table is unset, or for the Windows program, which then has the
// system's own drives, Z:, where Wine shows the Linux root.
std::string on_root_drive(const std::string& host_path) {
  // For example "/tmp/t/c" becomes "C:\tmp\t\c", or "Z:\tmp\t\c" for the Windows program.
  std::string dos = (qtest::windows_binary() ? "Z:" : "C:") + host_path;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

TEST(Drives_variable, WithNoDriveLeftNoneCanBeSelected) {
  // A table whose entries are all malformed does not fall back to the host's root as an unset or
  // empty one does: C: stays unmapped.
  qtest::Result r = qtest::run_binary("C=relative", {"C:\\LISTS\\LIST.TXT", "C:\\FILES"});
  EXPECT_EQ(r.err, "QUORVEX_DRIVES: ignoring malformed entry \"C=relative\"\n" + qtest::banner() +
                       "Error changing to drive C:\nError Code 1\n");
  EXPECT_EQ(r.status, 0);
}

TEST(Drives_variable, UnsetOrEmptyMapsCToTheHostsRoot) {
  // The optional without a value stands for the unset variable, the empty string for one that is
  // set but empty.
  for (const std::optional<std::string>& drives : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    SCOPED_TRACE(drives ? "empty" : "unset");
    Tree_of_one_list t;
    std::string list = on_root_drive(t.tree.at("c/LISTS/LIST.TXT"));
    qtest::Result r = qtest::run_binary(drives, {list, on_root_drive(t.tree.at("d/FILES"))});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, e2e::completed(list));
    EXPECT_EQ(t.tree.read("c/LISTS/LIST.TXT"), list_done);
  }
}

}  // namespace
