// The two path arguments in their many spellings, end to end: every one
// of them reaches the list and the files directory, the run completes,
// writes the totals and deletes "TEMP.TMP" from the list's directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/support.h"

namespace {

// The name ends up in the test's own name, so it must be unique and hold only letters, digits and
// underscores. The two tree paths say where the files really lie, args how the program is told of
// them.
struct Path_case {
  const char* name;
  std::string list;       // in the tree, the list file
  std::string files_dir;  // in the tree, where A.TXT lies
  std::vector<std::string> args;
};

// The test library prints this name for a failed case instead of the struct's raw bytes.
void PrintTo(const Path_case& c, std::ostream* os) { *os << c.name; }

const std::vector<Path_case> path_cases = {
    {"plain", "c/LISTS/LIST.TXT", "d/FILES", {"C:\\LISTS\\LIST.TXT", "D:\\FILES"}},
    {"files_directory_with_final_backslash", "c/LISTS/LIST.TXT", "d/FILES", {"C:\\LISTS\\LIST.TXT", "D:\\FILES\\"}},
    {"files_directory_with_final_slash", "c/LISTS/LIST.TXT", "d/FILES", {"C:\\LISTS\\LIST.TXT", "D:\\FILES/"}},
    {"forward_slashes", "c/LISTS/LIST.TXT", "d/FILES", {"C:/LISTS/LIST.TXT", "D:/FILES"}},
    {"lower_case", "c/LISTS/LIST.TXT", "d/FILES", {"c:\\lists\\list.txt", "d:\\files"}},
    {"dots", "c/LISTS/LIST.TXT", "d/FILES", {"C:\\LISTS\\.\\..\\LISTS\\LIST.TXT", "D:\\..\\FILES\\.\\"}},
    {"list_in_the_root", "c/LIST.TXT", "d/FILES", {"C:\\LIST.TXT", "D:\\FILES"}},
    {"list_in_the_root_by_slash", "c/LIST.TXT", "d/FILES", {"C:/LIST.TXT", "D:\\FILES"}},
    {"files_in_the_root", "c/LISTS/LIST.TXT", "d", {"C:\\LISTS\\LIST.TXT", "D:\\"}},
    {"files_in_the_root_by_slash", "c/LISTS/LIST.TXT", "d", {"C:\\LISTS\\LIST.TXT", "D:/"}},
    {"files_drive_alone", "c/LISTS/LIST.TXT", "d", {"C:\\LISTS\\LIST.TXT", "D:"}},
    {"both_in_roots", "c/LIST.TXT", "d", {"C:\\LIST.TXT", "D:\\"}},
    {"one_drive", "c/LISTS/LIST.TXT", "c/FILES", {"C:\\LISTS\\LIST.TXT", "C:\\FILES"}},
    {"one_drive_list_in_the_root", "c/LIST.TXT", "c/FILES", {"C:\\LIST.TXT", "C:\\FILES"}},
    {"one_drive_files_below_the_list", "c/LISTS/LIST.TXT", "c/LISTS/FILES", {"C:\\LISTS\\LIST.TXT", "C:\\LISTS\\FILES"}},
    {"one_drive_same_directory", "c/LISTS/LIST.TXT", "c/LISTS", {"C:\\LISTS\\LIST.TXT", "C:\\LISTS"}},
    {"long_names", "c/A LONG DIRECTORY NAME WITH BLANKS/AND ANOTHER ONE BELOW IT/THE LIST OF FILES.TEXT", "d/FILES OF A LONGER NAME.D",
     {"C:\\A LONG DIRECTORY NAME WITH BLANKS\\AND ANOTHER ONE BELOW IT\\THE LIST OF FILES.TEXT",
      "D:\\FILES OF A LONGER NAME.D"}},
    // Arguments beyond the files directory are ignored.
    {"third_argument", "c/LISTS/LIST.TXT", "d/FILES", {"C:\\LISTS\\LIST.TXT", "D:\\FILES", "E:\\NOPE"}},
    {"many_arguments", "c/LISTS/LIST.TXT", "d/FILES", {"C:\\LISTS\\LIST.TXT", "D:\\FILES", "x", "", "C:\\LISTS\\LIST.TXT"}},
};

class Path_spelling : public testing::TestWithParam<Path_case> {};

TEST_P(Path_spelling, ReachesTheListAndTheFilesAndCompletes) {
  const Path_case& c = GetParam();
  qtest::Temp_tree tree;
  tree.write(c.list, e2e::lines({"A.TXT       the one file"}) + e2e::summary(e2e::old_value, e2e::old_value));
  // A.TXT is the only listed file, so its 1234 bytes alone give the "1,234" expected in the
  // summary.
  tree.sized(c.files_dir + "/A.TXT", 1234);
  // The rows on one drive put nothing below d, yet D: is mapped to it in each run, so it is made
  // here if need be.
  tree.dir("d");

  qtest::Result r = qtest::run_binary("C=" + tree.at("c") + ";D=" + tree.at("d"), c.args);

  EXPECT_EQ(r.out, "");
  // The messages are expected to name the list as it was typed, not in a tidied spelling.
  EXPECT_EQ(r.err, e2e::completed(c.args[0]));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(tree.read(c.list), e2e::lines({"A.TXT       the one file"}) + e2e::summary(e2e::after("1,234"), e2e::after("1")));
  // Only the last part of the path is replaced: c/LISTS/LIST.TXT gives c/LISTS/TEMP.TMP, and
  // c/LIST.TXT gives c/TEMP.TMP.
  EXPECT_FALSE(tree.exists(std::filesystem::path(c.list).replace_filename("TEMP.TMP").string()));
}

INSTANTIATE_TEST_SUITE_P(EachSpelling, Path_spelling, testing::ValuesIn(path_cases),
                         [](const testing::TestParamInfo<Path_case>& info) { return std::string(info.param.name); });

}  // namespace
