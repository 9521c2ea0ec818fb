// The marker search over the list's update stream, and where a refused
// list leaves the drives.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "list/markers.h"
#include "tests/support.h"

namespace {

using quorvex::bytes_marker;
using quorvex::files_marker;

// The list is given byte for byte with its own line ends, because the expected offset counts bytes
// on disk. No value in behind means the search must find nothing.
struct Search_case {
  std::string name;
  std::string list;
  std::string marker;
  std::optional<std::uint64_t> behind;  // byte offset just behind the marker
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case shows its name
// and not a list that may run past 65,000 bytes.
void PrintTo(const Search_case& c, std::ostream* os) { *os << c.name; }

class Find_marker : public testing::TestWithParam<Search_case> {};

// The stream is opened for update through a drive table that puts C: on the temporary tree. Both
// sides of the comparison are optional, so one check covers lists with and without a marker.
TEST_P(Find_marker, ReturnsTheOffsetBehindTheFirstChunkThatIsTheMarker) {
  const Search_case& c = GetParam();
  qtest::Temp_tree tree;
  tree.write("LIST.TXT", c.list);
  dos::System sys(dos::parse_drive_table("C=" + tree.path()));
  std::unique_ptr<dos::Stream> fp = sys.fopen("C:\\LIST.TXT", "r+");
  ASSERT_TRUE(fp);

  EXPECT_EQ(quorvex::find_marker(*fp, c.marker), c.behind);
}

// As long as either marker, so one copy fills a chunk exactly. Cases cut it with substr where a
// lone CR or a shorter head has to fit in.
const std::string thirty(30, '-');
// A first line of 15 characters, then lines of 30 bytes with their CR LF:
// the CR at offset 65,535 and its LF at 65,536.
std::string long_head() {
  // These 17 bytes and the 2184 lines of 30 make 65,537, so whatever a case appends starts at that
  // offset, just behind the split line end.
  std::string s = std::string(15, 'h') + "\r\n";
  for (int i = 0; i < 2184; ++i) s += std::string(28, 'x') + "\r\n";
  return s;
}

// A chunk starts at a line's start or after 30 characters of the same line, and the marker counts
// only if it starts one. Behind 30 dashes it is found, giving 30 + 30 = 60; behind 20 or 31 it is
// cut in two and missed. Line ends count by their bytes on disk: "abc" with CR LF gives 3 + 2 + 30
// = 35, with LF alone 34. The names become test names, so they must be unique and hold no blanks
// or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Chunks, Find_marker,
    testing::Values(
        Search_case{"FirstLine", files_marker + "  5\r\n", files_marker, 30},
        Search_case{"AfterCrLfLine", "abc\r\n" + bytes_marker + "  5\r\n", bytes_marker, 35},
        Search_case{"AfterLfLine", "abc\n" + bytes_marker + "  5\n", bytes_marker, 34},
        Search_case{"AtCharacter31", thirty + bytes_marker + "\r\n", bytes_marker, 60},
        Search_case{"AtCharacter61", thirty + thirty + bytes_marker + "\r\n", bytes_marker, 90},
        Search_case{"AtCharacter32", "-" + thirty + bytes_marker + "\r\n", bytes_marker, std::nullopt},
        Search_case{"AcrossTwoChunks", thirty.substr(10) + bytes_marker + "\r\n", bytes_marker, std::nullopt},
        Search_case{"AfterLineOfThirty", thirty + "\r\n" + bytes_marker + "\r\n", bytes_marker, 62},
        Search_case{"EndOfFileWithoutLineEnd", "abc\r\n" + bytes_marker, bytes_marker, 35},
        Search_case{"FirstOfTwo", bytes_marker + "\r\n" + bytes_marker + "\r\n", bytes_marker, 30},
        Search_case{"OtherMarkerOnly", bytes_marker + "  5\r\n", files_marker, std::nullopt},
        Search_case{"OtherLetterCase", "TOTAL FILES IN THIS DIRECTORY:  5\r\n", files_marker, std::nullopt},
        Search_case{"BehindCtrlZ", "abc\r\n\x1a" + files_marker + "\r\n", files_marker, std::nullopt},
        Search_case{"Empty", "", files_marker, std::nullopt},
        Search_case{"LineEndAcrossBlocks", long_head() + files_marker + "  5\r\n", files_marker, 65537 + 30},
        // A lone CR is a character of its chunk, and a CR LF split by a
        // block's end is still one line end.
        Search_case{"AfterLoneCr", "-\r" + thirty.substr(2) + bytes_marker + "\r\n", bytes_marker, 60},
        Search_case{"LoneCrShiftsTheChunks", "-\r\r" + thirty.substr(2) + bytes_marker + "\r\n", bytes_marker, std::nullopt},
        Search_case{"AcrossABlocksEnd", std::string(65520, '-') + bytes_marker + "\r\n", bytes_marker, 65550},
        Search_case{"NotAtAChunkAcrossABlocksEnd", std::string(65521, '-') + bytes_marker + "\r\n", bytes_marker,
                    std::nullopt},
        Search_case{"BehindAChunkThatACrEndsAtABlocksEnd",
                    std::string(65504, '-') + "\r\n" + std::string(29, '-') + "\r\n" + bytes_marker + "\r\n", bytes_marker,
                    65506 + 31 + 30},
        Search_case{"BehindLineEndAcrossBlocks", long_head() + "x\r\n" + files_marker + "\r\n", files_marker, 65540 + 30}),
    [](const auto& info) { return info.param.name; });

// "head" with its CR LF is 6 bytes, so the offset is 6 + 30 = 36. The list holds the marker once:
// a second search that went on from behind it would meet only the number and the tail, and return
// nothing.
TEST(Find_marker, SearchesFromTheStartWhereverTheStreamStands) {
  qtest::Temp_tree tree;
  tree.write("LIST.TXT", "head\r\n" + files_marker + "  5\r\ntail\r\n");
  dos::System sys(dos::parse_drive_table("C=" + tree.path()));
  std::unique_ptr<dos::Stream> fp = sys.fopen("C:\\LIST.TXT", "r+");
  ASSERT_TRUE(fp);
  ASSERT_EQ(quorvex::find_marker(*fp, files_marker), 36u);

  EXPECT_EQ(quorvex::find_marker(*fp, files_marker), 36u);
}

// The list on D:, the home drive C:.  A refused list leaves D: at its
// root and C: current.
TEST(Validate_list, RefusedListLeavesItsDriveAtTheRootAndGoesHome) {
  qtest::Temp_tree tree;
  tree.dir("c");
  tree.write("d/LISTS/LIST.TXT", "A.TXT       no markers here\r\n");
  tree.dir("d/FILES");
  dos::System sys(dos::parse_drive_table("C=" + tree.at("c") + ";D=" + tree.at("d")));

  // Run inside the test's process on this sys, so that the current drive and directories the run
  // leaves behind can be asked for afterwards.
  qtest::In_process r = qtest::run_in_process(sys, {"quorvex", "D:\\LISTS\\LIST.TXT", "D:\\FILES"});

  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.result.err, qtest::banner() + "Validating file D:\\LISTS\\LIST.TXT . . .\a\n" +
                              "Please run KALDERN on file D:\\LISTS\\LIST.TXT first.\nError Code 4\n");
  // Drives count from 0 for A:, so 2 is C:.
  EXPECT_EQ(sys.getdisk(), 2);
  // A drive without a path stands for its current directory, which shows where D: was left without
  // making it current.
  EXPECT_EQ(sys.fullpath("D:"), "D:\\");
}

}  // namespace
