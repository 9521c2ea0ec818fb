// Where a run leaves the drives: in-process runs on a system whose drives
// are temporary directories, with the current drive and each drive's
// current directory read back afterwards.
//
// Drive C: is the home drive with C:\START current on it; the list is
// D:\LISTS\LIST.TXT and the files directory E:\FILES, unless a case says
// otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/support.h"

namespace {

const std::string list_text = e2e::lines({"A.TXT       the one file"}) + e2e::summary(e2e::old_value, e2e::old_value);

struct State_case {
  const char* name;
  std::string drives;  // letters mapped, each to the tree directory of its lower-case letter
  std::vector<std::string> args;  // behind the program path
  std::optional<int> code;
  char current;
  std::map<char, std::string> dirs;  // each drive's current directory afterwards
  std::function<void(dos::System&, const qtest::Temp_tree&)> before = nullptr;
};

void PrintTo(const State_case& c, std::ostream* os) { *os << c.name; }

void home_at_start(dos::System& sys, const qtest::Temp_tree&) {
  ASSERT_EQ(sys.chdir("C:\\START"), 0);
  ASSERT_EQ(sys._chdrive(3), 0);
}

const std::vector<State_case> state_cases = {
    {"complete", "CDE", {"D:\\LISTS\\LIST.TXT", "E:\\FILES"}, std::nullopt, 'C',
     {{'C', "C:\\START"}, {'D', "D:\\"}, {'E', "E:\\FILES"}}, home_at_start},
    {"complete_without_a_file_found", "CDE", {"D:\\LISTS\\NONE.TXT", "E:\\FILES"}, 6, 'C',
     {{'C', "C:\\START"}, {'D', "D:\\"}, {'E', "E:\\FILES"}}, home_at_start},
    {"complete_from_the_files_drive", "CDE", {"D:\\LISTS\\LIST.TXT", "E:\\FILES"}, std::nullopt, 'C',
     {{'C', "C:\\START"}, {'D', "D:\\"}, {'E', "E:\\FILES"}},
     [](dos::System& sys, const qtest::Temp_tree& tree) {
       home_at_start(sys, tree);
       ASSERT_EQ(sys._chdrive(5), 0);
     }},
    {"complete_on_the_home_drive", "CD", {"C:\\LISTS\\LIST.TXT", "D:\\FILES"}, std::nullopt, 'C',
     {{'C', "C:\\"}, {'D', "D:\\FILES"}}, home_at_start},
    {"complete_on_one_drive", "CD", {"D:\\LISTS\\LIST.TXT", "D:\\FILES"}, std::nullopt, 'C',
     {{'C', "C:\\START"}, {'D', "D:\\"}}, home_at_start},
    // Without C: the home drive is the one current when the run starts.
    {"complete_without_drive_c", "DEF", {"D:\\LISTS\\LIST.TXT", "E:\\FILES"}, std::nullopt, 'F',
     {{'D', "D:\\"}, {'E', "E:\\FILES"}, {'F', "F:\\WORK"}},
     [](dos::System& sys, const qtest::Temp_tree&) {
       ASSERT_EQ(sys._chdrive(6), 0);
       ASSERT_EQ(sys.chdir("\\WORK"), 0);
     }},
    {"stop_4", "CDE", {"D:\\LISTS\\BARE.TXT", "E:\\FILES"}, 4, 'C', {{'C', "C:\\START"}, {'D', "D:\\"}, {'E', "E:\\"}},
     home_at_start},
    // Without the files marker the stop comes after the scan.
    {"stop_4_after_the_scan", "CDE", {"D:\\LISTS\\HALF.TXT", "E:\\FILES"}, 4, 'C',
     {{'C', "C:\\START"}, {'D', "D:\\"}, {'E', "E:\\FILES"}}, home_at_start},
    {"stop_4_without_drive_c", "DEF", {"D:\\LISTS\\BARE.TXT", "E:\\FILES"}, 4, 'F',
     {{'D', "D:\\"}, {'E', "E:\\"}, {'F', "F:\\WORK"}},
     [](dos::System& sys, const qtest::Temp_tree&) {
       ASSERT_EQ(sys._chdrive(6), 0);
       ASSERT_EQ(sys.chdir("\\WORK"), 0);
     }},
    // The other stops leave the drives where the run had brought them,
    // apart from the root clean-up of stop 3.
    {"stop_3_list_missing", "CDE", {"D:\\LISTS\\NONE.LST", "E:\\FILES"}, 3, 'D',
     {{'C', "C:\\START"}, {'D', "D:\\"}, {'E', "E:\\"}}, home_at_start},
    {"stop_3_temp_not_created", "CDE", {"D:\\LISTS\\LIST.TXT", "E:\\FILES"}, 3, 'D',
     {{'C', "C:\\START"}, {'D', "D:\\"}, {'E', "E:\\"}},
     [](dos::System& sys, const qtest::Temp_tree& tree) {
       home_at_start(sys, tree);
       ASSERT_EQ(::symlink("LIST.TXT", tree.at("d/LISTS/TEMP.TMP").c_str()), 0);
     }},
    {"stop_2_list_directory", "CDE", {"D:\\NOPE\\LIST.TXT", "E:\\FILES"}, 2, 'D',
     {{'C', "C:\\START"}, {'D', "D:\\"}, {'E', "E:\\"}}, home_at_start},
    {"stop_2_files_directory", "CDE", {"D:\\LISTS\\LIST.TXT", "E:\\NOPE"}, 2, 'E',
     {{'C', "C:\\START"}, {'D', "D:\\LISTS"}, {'E', "E:\\"}}, home_at_start},
    {"stop_1_files_drive", "CDE", {"D:\\LISTS\\LIST.TXT", "G:\\FILES"}, 1, 'D',
     {{'C', "C:\\START"}, {'D', "D:\\LISTS"}, {'E', "E:\\"}}, home_at_start},
    {"stop_1_list_drive", "CDE", {"G:\\LISTS\\LIST.TXT", "E:\\FILES"}, 1, 'C',
     {{'C', "C:\\START"}, {'D', "D:\\"}, {'E', "E:\\"}}, home_at_start},
};

class Final_state : public testing::TestWithParam<State_case> {};

TEST_P(Final_state, LeavesTheDrivesWhereTheRunEnded) {
  const State_case& c = GetParam();
  qtest::Temp_tree tree;
  for (char d : std::string("cdef")) {
    tree.dir(std::string(1, d) + "/START");
    tree.dir(std::string(1, d) + "/WORK");
    tree.write(std::string(1, d) + "/LISTS/LIST.TXT", list_text);
    tree.write(std::string(1, d) + "/LISTS/NONE.TXT", e2e::lines({"NONE.TXT"}) + e2e::summary(e2e::old_value, e2e::old_value));
    tree.write(std::string(1, d) + "/LISTS/BARE.TXT", e2e::lines({"A.TXT", "no summary lines"}));
    tree.write(std::string(1, d) + "/LISTS/HALF.TXT", e2e::lines({"A.TXT", "Total Bytes in this Directory:  " + e2e::old_value}));
    tree.sized(std::string(1, d) + "/FILES/A.TXT", 1234);
  }
  std::string table;
  for (char letter : c.drives) table += std::string(1, letter) + "=" + tree.at(std::string(1, static_cast<char>(letter + 32))) + ";";
  dos::System sys(dos::parse_drive_table(table));
  if (c.before) c.before(sys, tree);

  std::vector<std::string> args{"quorvex"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  qtest::In_process r = qtest::run_in_process(sys, args);

  EXPECT_EQ(r.code, c.code) << r.result.err;
  EXPECT_EQ(sys.getdisk(), c.current - 'A');
  for (const auto& [letter, dir] : c.dirs) {
    SCOPED_TRACE(letter);
    EXPECT_EQ(sys.fullpath(std::string{letter, ':'}), dir);
  }
}

INSTANTIATE_TEST_SUITE_P(EachEnding, Final_state, testing::ValuesIn(state_cases),
                         [](const testing::TestParamInfo<State_case>& info) { return std::string(info.param.name); });

}  // namespace
