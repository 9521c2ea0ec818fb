// The path arguments taken apart, and drive letters as drive numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run/paths.h"

namespace {

// Path strings are split into drive, directory, name and extension, directories are given a
// closing separator, and drive letters become numbers, each checked against a table of inputs.
// Splitting drops the directory's last separator, so the root leaves an empty directory field,
// just as a bare "LIST.TXT" does.
TEST(Path_record, SplitsWithTheDirectorysFinalSeparatorRemoved) {
  struct Row {
    const char* path;
    quorvex::Path_record record;
  };
  const std::vector<Row> rows = {
      {"C:\\LISTS\\LIST.TXT", {"C:", "\\LISTS", "LIST", ".TXT"}},
      {"c:/lists/sub/list.txt", {"c:", "/lists/sub", "list", ".txt"}},
      {"C:\\LIST.TXT", {"C:", "", "LIST", ".TXT"}},
      {"C:LISTS\\LIST.TXT", {"C:", "LISTS", "LIST", ".TXT"}},
      {"\\LISTS\\LIST.TXT", {"", "\\LISTS", "LIST", ".TXT"}},
      {"LIST.TXT", {"", "", "LIST", ".TXT"}},
      {"D:\\FILES\\", {"D:", "\\FILES", "", ""}},
      {"D:\\", {"D:", "", "", ""}},
      {"/usr/bin/quorvex", {"", "/usr/bin", "quorvex", ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    quorvex::Path_record r = quorvex::split_record(row.path);
    EXPECT_EQ(r.drive, row.record.drive);
    EXPECT_EQ(r.dir, row.record.dir);
    EXPECT_EQ(r.file, row.record.file);
    EXPECT_EQ(r.ext, row.record.ext);
  }
}

TEST(Path_record, TheFilesDirectoryEndsWithASeparator) {
  struct Row {
    const char* path;
    const char* extended;
  };
  // A separator of either kind at the end is kept; otherwise a backslash is added, which turns
  // "D:" into the root of D: and an empty path into "\".
  const std::vector<Row> rows = {
      {"D:\\FILES", "D:\\FILES\\"}, {"D:\\FILES\\", "D:\\FILES\\"}, {"D:/FILES/", "D:/FILES/"},
      {"D:", "D:\\"},               {"", "\\"},                     {"FILES.OLD", "FILES.OLD\\"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(quorvex::with_final_separator(row.path), row.extended);
  }
}

TEST(Path_record, DriveNumbersCountFromOneForA) {
  struct Row {
    char letter;
    std::int16_t number;
  };
  // The number is the upper-case character code less 64: 'c' gives 67 - 64 = 3. Other characters
  // are not refused but fall outside 1 to 26, as '1' does with 49 - 64 = -15.
  const std::vector<Row> rows = {
      {'A', 1}, {'a', 1}, {'C', 3}, {'c', 3}, {'Z', 26}, {'z', 26}, {'\0', -64}, {'@', 0}, {'[', 27}, {'1', -15}, {'{', 59},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.letter));
    EXPECT_EQ(quorvex::drive_number(row.letter), row.number);
  }
}

}  // namespace
