// Drive tables with Windows roots, and the system's own drives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drive_table.h"

namespace {

// Each row is a whole table text with one entry, and the root must come back with "/" separators,
// an upper-case drive letter and no trailing separator, so "E=C:\A\B\" gives "C:/A/B". A drive's
// own root is the exception: "D=D:\" keeps its slash as "D:/".
TEST(Win32_drive_table, RootsInEachWindowsForm) {
  struct Row {
    const char* text;
    // Counted from zero at A, so C is 2 and Z is 25.
    int drive;
    const char* root;
  };
  const Row rows[] = {
      {"C=C:\\LISTS", 2, "C:/LISTS"},
      {"c=c:/lists/", 2, "C:/lists"},
      {"D=D:\\", 3, "D:/"},
      {"D=d:\\\\", 3, "D:/"},
      {"E=C:\\A\\B\\", 4, "C:/A/B"},
      {"F=\\\\server\\share", 5, "//server/share"},
      {"F=\\\\server\\share\\", 5, "//server/share"},
      {"G=//server/share/dir/", 6, "//server/share/dir"},
      {"Z=\\\\server/share\\dir", 25, "//server/share/dir"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    dos::Drive_table t = dos::parse_drive_table(row.text);
    ASSERT_EQ(t.mappings.size(), 1u);
    EXPECT_EQ(t.mappings[0].drive, row.drive);
    EXPECT_EQ(t.mappings[0].root, row.root);
    EXPECT_TRUE(t.malformed.empty());
  }
}

// "C:" and "C:dir" depend on the drive's current directory and "\dir" on the current drive, so
// none of them names a fixed place. A share root needs both a server and a share name.
TEST(Win32_drive_table, RootsThatAreNotAbsoluteWindowsDirectoriesAreMalformed) {
  for (const char* text : {"C=/srv/lists", "C=relative", "C=C:", "C=C:dir", "C=\\dir", "D=\\\\server",
                           "D=\\\\server\\", "D=\\\\\\share", "D=\\\\server\\\\share", "1=C:\\", "C=", "C:\\"}) {
    SCOPED_TRACE(text);
    dos::Drive_table t = dos::parse_drive_table(text);
    EXPECT_TRUE(t.mappings.empty());
    // The rejected entry is handed back exactly as written, not just its root.
    EXPECT_EQ(t.malformed, std::vector<std::string>{text});
  }
}

TEST(Win32_drive_table, TheSystemsDrivesEachAtItsRoot) {
  // Bit n of the mask stands for drive n, so these three bits are C, D and Z, and the mappings
  // follow in rising order.
  dos::Drive_table t = dos::native_drive_table((1u << 2) | (1u << 3) | (1u << 25));
  ASSERT_EQ(t.mappings.size(), 3u);
  EXPECT_EQ(t.mappings[0].drive, 2);
  EXPECT_EQ(t.mappings[0].root, "C:/");
  EXPECT_EQ(t.mappings[1].drive, 3);
  EXPECT_EQ(t.mappings[1].root, "D:/");
  EXPECT_EQ(t.mappings[2].drive, 25);
  EXPECT_EQ(t.mappings[2].root, "Z:/");
  EXPECT_TRUE(dos::native_drive_table(0).mappings.empty());
}

}  // namespace
