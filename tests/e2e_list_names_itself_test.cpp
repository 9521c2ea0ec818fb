// A list that names itself: an entry that matches the list file counts it
// at the length the list has once its totals are written, so that the
// list is current when the run ends even where writing them made it
// longer (a number field past its end).
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace fs = std::filesystem;

namespace {

const std::string files_marker = "Total Files in this Directory:";
const std::string bytes_marker = "Total Bytes in this Directory:";

struct Self_case {
  const char* name;
  std::string first_line;  // the entry that reaches the list
  std::string files_arg;   // the files directory
  std::uint64_t a_size;    // the length of A.TXT, the other file
  std::string bytes;       // the bytes total the run writes
  std::string files;       // the file count
};

void PrintTo(const Self_case& c, std::ostream* os) { *os << c.name; }

// The files line has room; the bytes marker is the list's last text, so
// its field lies past the end and the list grows by the field.
std::string list_with(const Self_case& c, const std::string& bytes_field, const std::string& files_field) {
  return c.first_line + "A.TXT       a file\r\n" + files_marker + files_field + "\r\n" + bytes_marker + bytes_field;
}

class Self_listing : public testing::TestWithParam<Self_case> {};

// Each case's list is 135 or 136 bytes long before the run and 155, 156
// or 157 after: the bytes field (2 blanks, the number, 15 blanks) goes past
// its end.
TEST_P(Self_listing, CountsTheListAtItsLengthAfterTheWrite) {
  const Self_case& c = GetParam();
  e2e::List_run run(list_with(c, "", std::string(30, ' ')));
  run.tree().sized("c/LISTS/A.TXT", c.a_size);
  fs::create_hard_link(run.tree().at("c/LISTS/LIST.TXT"), run.tree().at(run.files_rel("SAME.TXT")));
  run.tree().sized(run.files_rel("A.TXT"), c.a_size);

  qtest::Result r = qtest::run_binary(run.drives(), {e2e::list_arg, c.files_arg});

  EXPECT_EQ(r.err, e2e::completed());
  const std::string done =
      list_with(c, "  " + c.bytes + std::string(15, ' '), "  " + c.files + std::string(27, ' '));
  EXPECT_EQ(run.list(), done);
  EXPECT_EQ(run.list_status().st_size, static_cast<off_t>(done.size()));
  // Current the moment the run ends.
  qtest::Result check = qtest::run_binary(run.drives(), {"--check", e2e::list_arg, c.files_arg});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(run.list(), done);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, Self_listing,
    testing::Values(
        // 10 + 155
        Self_case{"ByItsName", "LIST.TXT    this list\r\n", "C:\\LISTS", 10, "165", "2"},
        // 845 + 135 is 980, 845 + 155 is 1,000, whose comma makes the list
        // 157 bytes long: 1,002.
        Self_case{"ByItsNameAcrossAComma", "LIST.TXT    this list\r\n", "C:\\LISTS", 845, "1,002", "2"},
        // A.TXT twice (by the wildcard and by its name), 10 + 10 + 156.
        Self_case{"ByAWildcard", "*.TXT       every text\r\n", "C:\\LISTS", 10, "176", "3"},
        // A hard link to the list in another directory.
        Self_case{"ByAHardLink", "SAME.TXT    this list\r\n", "D:\\FILES", 10, "165", "2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
