// Runs of the binary on lists with and without their markers: a list
// counts as set up only where the 30-character chunk reading meets the
// bytes marker, and the totals go behind the first marker it meets.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/e2e_support.h"

namespace {

using e2e::after;
using e2e::completed;
using e2e::lines;
using e2e::List_run;
using e2e::old_value;

const std::string entry = "A.TXT       the one file\r\n";
const std::string bytes_line = "Total Bytes in this Directory:  " + old_value + "\r\n";
const std::string files_line = "Total Files in this Directory:  " + old_value + "\r\n";
const std::string bytes_done = "Total Bytes in this Directory:  " + after("1,234") + "\r\n";
const std::string files_done = "Total Files in this Directory:  " + after("1") + "\r\n";

struct Marker_case {
  std::string name;
  std::string list;
  std::optional<std::string> after_run;  // nothing: the list is refused
};

void PrintTo(const Marker_case& c, std::ostream* os) { *os << c.name; }

class Marker : public testing::TestWithParam<Marker_case> {};

TEST_P(Marker, IsFoundOnlyWhereTheChunksMeetIt) {
  const Marker_case& c = GetParam();
  List_run run(c.list);
  run.sized("A.TXT", 1234);

  qtest::Result r = run.run();

  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  if (c.after_run) {
    EXPECT_EQ(r.err, completed());
    EXPECT_EQ(run.list(), *c.after_run);
    EXPECT_FALSE(run.temp_left());
  } else {
    EXPECT_EQ(r.err, e2e::refused());
    EXPECT_EQ(run.list(), c.list);
    ASSERT_TRUE(run.temp_left());
    EXPECT_EQ(run.temp(), "");
  }
}

const std::string thirty = "Listing made for the archive: ";  // 30 characters
const std::string sixty = thirty + "and kept on the second shelf: ";

INSTANTIATE_TEST_SUITE_P(
    Refused, Marker,
    testing::Values(Marker_case{"Empty", "", std::nullopt},
                    Marker_case{"OnlyTheFilesMarker", entry + files_line, std::nullopt},
                    Marker_case{"OtherLetterCase", entry + "total bytes in this directory:  " + old_value + "\r\n" + files_line,
                                std::nullopt},
                    Marker_case{"AfterOneBlank", entry + " " + bytes_line + files_line, std::nullopt},
                    Marker_case{"AtCharacter32", entry + " " + thirty + bytes_line + files_line, std::nullopt},
                    Marker_case{"AtCharacter16", entry + thirty.substr(15) + bytes_line + files_line, std::nullopt},
                    Marker_case{"WithoutItsColon", entry + "Total Bytes in this Directory\r\n" + files_line, std::nullopt},
                    Marker_case{"BehindCtrlZ", entry + "\x1a" + bytes_line + files_line, std::nullopt}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Accepted, Marker,
    testing::Values(
        Marker_case{"AtCharacter31", entry + thirty + bytes_line + files_line, entry + thirty + bytes_done + files_done},
        Marker_case{"AtCharacter61", entry + sixty + bytes_line + files_line, entry + sixty + bytes_done + files_done},
        Marker_case{"AfterALineOfThirty", entry + thirty + "\r\n" + bytes_line + files_line,
                    entry + thirty + "\r\n" + bytes_done + files_done},
        Marker_case{"AfterALineOfTwentyNine", entry + thirty.substr(1) + "\r\n" + bytes_line + files_line,
                    entry + thirty.substr(1) + "\r\n" + bytes_done + files_done},
        Marker_case{"FirstOfTwo", entry + bytes_line + files_line + bytes_line, entry + bytes_done + files_done + bytes_line},
        // The field lies past the end: the list grows, with blanks over
        // the two bytes in between.
        Marker_case{"LastTextWithoutLineEnd", entry + files_line + "Total Bytes in this Directory:",
                    entry + files_done + "Total Bytes in this Directory:  1,234" + std::string(15, ' ')}),
    [](const auto& info) { return info.param.name; });

// The files marker is not validated beforehand.  Missing, the run ends as
// a list that is not set up once both numbers are through "TEMP.TMP",
// before anything is written into the list.
TEST(Marker, MissingFilesMarkerEndsBeforeAnyWrite) {
  const std::string list = lines({"A.TXT       the one file", "Total Bytes in this Directory:  " + old_value});
  List_run run(list);
  run.sized("A.TXT", 1234);

  qtest::Result r = run.run();

  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, qtest::banner() + "Validating file " + e2e::list_arg + " . . .Validation Successful!\nWorking...\a\n" +
                       "Please run KALDERN on file " + e2e::list_arg + " first.\nError Code 4\n");
  EXPECT_EQ(run.list(), list);
  ASSERT_TRUE(run.temp_left());
  EXPECT_EQ(run.temp(), "1\r\n");
}

}  // namespace
