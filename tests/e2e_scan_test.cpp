// Runs of the binary that show which entries find which files.  Every
// file in the files directory has a size with one nonzero digit in a
// column of its own, so the bytes total tells which files were measured
// and how often.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

#include "tests/e2e_support.h"

namespace {

using e2e::after;
using e2e::List_run;
using e2e::old_value;
using e2e::summary;

void fill_files_directory(const List_run& run) {
  run.sized("ALPHA.TXT", 1);
  run.sized("BETA.DAT", 20);
  run.sized("GAMMA", 300);
  run.sized("ABCDEFGH.TXT", 4000);
  run.sized("A_LONG_FILE_", 50000);
  run.sized("a_long_file_name.txt", 600000);
  run.sized(std::string(12, ' '), 7000000);
  run.sized(".hidden", 80000000);
  run.sized("SUBDIR/INNER.TXT", 900000000);
}

struct Scan_case {
  std::string name;
  std::string head;  // the lines before the summary lines
  std::string tail;  // and after them
  std::string bytes;
  std::string files;
};

void PrintTo(const Scan_case& c, std::ostream* os) { *os << c.name; }

class Scan : public testing::TestWithParam<std::tuple<Scan_case, e2e::Threads>> {};

// Entries of files that are not there, more than a quarter MiB of them:
// with threads, a list that long has its files directory listed while it
// is validated.
std::string long_list_of_missing_files() {
  std::string lines;
  for (int i = 0; lines.size() < 300 * 1024; ++i) lines += "NONE" + std::to_string(i) + ".TXT" + std::string(90, '-') + "\r\n";
  return lines;
}

TEST_P(Scan, MeasuresTheFilesTheEntriesName) {
  const auto& [c, threads] = GetParam();
  List_run run(c.head + summary(old_value, old_value) + c.tail, e2e::Drives::two, threads);
  fill_files_directory(run);

  qtest::Result r = run.run();

  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, e2e::completed());
  EXPECT_EQ(run.list(), c.head + summary(after(c.bytes), after(c.files)) + c.tail);
  EXPECT_FALSE(run.temp_left());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Scan,
    testing::Combine(testing::Values(
        Scan_case{"EmptyLinesAreSkipped", "ALPHA.TXT   first\r\n\r\nBETA.DAT    second\r\n\r\n\r\nGAMMA       third\r\n", "",
                  "321", "3"},
        Scan_case{"ExactlyTwelveCharacters", "ABCDEFGH.TXT\r\nALPHA.TXT   next\r\n", "", "4,001", "2"},
        Scan_case{"LongNameCutAtTwelve", "a_long_file_name.txt  the long one\r\n", "", "50,000", "1"},
        Scan_case{"ShortLinesCrLf", "GAMMA\r\nALPHA.TXT\r\nBETA.DAT\r\n", "", "321", "3"},
        Scan_case{"ShortLinesLf", "GAMMA\nALPHA.TXT\nBETA.DAT\n", "", "321", "3"},
        Scan_case{"TrailingBlanks", "GAMMA       gamma ray data\r\nBETA.DAT    \r\n", "", "320", "2"},
        Scan_case{"LastLineWithoutLineEnd", "", "ALPHA.TXT   the last entry", "1", "1"},
        Scan_case{"ShortLastLineWithoutLineEnd", "", "BETA.DAT", "20", "1"},
        Scan_case{"DirectoriesAndDotNamesNotCounted", "SUBDIR      a directory\r\n.hidden     a dot name\r\nALPHA.TXT\r\n",
                  "", "1", "1"},
        Scan_case{"SameFileTwice", "ALPHA.TXT   once\r\nalpha.txt   twice\r\n", "", "2", "2"},
        Scan_case{"LinesOfBlanksFindNothing", "            \r\n    \r\nALPHA.TXT\r\n", "", "1", "1"},
        Scan_case{"OtherLetterCase", "alpha.txt\r\nBeta.Dat\r\nabcdefgh.txt\r\n", "", "4,021", "3"},
        Scan_case{"PathsNameNothing", "SUBDIR\\INNER\r\nSUBDIR/INNER\r\nD:ALPHA.TXT\r\n\\ALPHA.TXT\r\nGAMMA\r\n", "", "300", "1"},
        Scan_case{"EveryWildcardMatchMeasured", "*.TXT\r\nBETA.???\r\nG?MMA\r\n", "", "604,321", "5"},
        Scan_case{"LongDescriptions",
                  "ALPHA.TXT   " + std::string(1000, 'd') + "\r\nBETA.DAT    " + std::string(254, 'd') + "\r\nGAMMA       " +
                      std::string(255, 'd') + "\r\nABCDEFGH.TXT" + std::string(256, 'd') + "\r\nA_LONG_FILE_\r\n",
                  "", "54,321", "5"},
        Scan_case{"CtrlZEndsTheList", "ALPHA.TXT\r\n", "\x1a" "BETA.DAT\r\n", "1", "1"},
        // What today's editors write: a byte order mark before the first
        // entry, a TAB between a name and its description.
        Scan_case{"ByteOrderMarkNotPartOfTheFirstName", "\xef\xbb\xbf" "ABCDEFGH.TXT\r\nGAMMA\r\n", "", "4,300", "2"},
        Scan_case{"ByteOrderMarkOnlyAtTheStart", "ALPHA.TXT\r\n\xef\xbb\xbf" "GAMMA\r\n", "", "1", "1"},
        Scan_case{"LongListMeasuresAlike", long_list_of_missing_files() + "alpha.txt\r\n*.DAT\r\nGAMMA\r\n", "", "321", "3"},
        Scan_case{"TabEndsTheName", "ALPHA.TXT\tthe first\r\nGAMMA\t\tthird\r\nBETA.DAT \tx\r\n", "", "321", "3"}),
                     testing::ValuesIn(e2e::thread_settings)),
    e2e::case_and_threads<Scan_case>);

// The length comes from the directory search; the file is never opened.
TEST(Scan, FileThatCannotBeOpenedCountsWithItsLength) {
  const std::string head = "LOCKED.DAT  no read permission\r\n";
  List_run run(head + summary(old_value, old_value));
  run.file("LOCKED.DAT", "twelve bytes");
  ::chmod(run.tree().at(run.files_rel("LOCKED.DAT")).c_str(), 0);

  qtest::Result r = run.run();

  EXPECT_EQ(r.err, e2e::completed());
  EXPECT_EQ(run.list(), head + summary(after("12"), after("1")));
}

}  // namespace
