// DOS paths over drives mapped to temporary trees: splitting, resolution
// to the host name it stands for, and the file a new name creates.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "tests/support.h"

namespace {

std::string read_all(dos::Stream& s) {
  std::string out;
  for (int c = dos::fgetc(s); c != dos::Stream::eof_char; c = dos::fgetc(s)) out += static_cast<char>(c);
  return out;
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(Fnsplit, SplitsIntoDriveDirectoryNameAndExtension) {
  struct Row {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  };
  const std::vector<Row> rows = {
      {"C:\\LISTS\\LIST.TXT", "C:", "\\LISTS\\", "LIST", ".TXT"},
      {"c:/lists/list.txt", "c:", "/lists/", "list", ".txt"},
      {"D:\\FILES\\", "D:", "\\FILES\\", "", ""},
      {"D:\\", "D:", "\\", "", ""},
      {"D:", "D:", "", "", ""},
      {"LIST.TXT", "", "", "LIST", ".TXT"},
      {"\\LISTS\\LIST", "", "\\LISTS\\", "LIST", ""},
      {"C:LISTS\\LIST.TXT", "C:", "LISTS\\", "LIST", ".TXT"},
      {"C:\\A/B\\C.D", "C:", "\\A/B\\", "C", ".D"},
      {"archive.tar.gz", "", "", "archive.tar", ".gz"},
      {"NAME.", "", "", "NAME", "."},
      {"\\.profile", "", "\\", "", ".profile"},
      {"C:\\LISTS\\..", "C:", "\\LISTS\\..", "", ""},
      {"/usr/bin/quorvex", "", "/usr/bin/", "quorvex", ""},
      // Parts keep their full length, beyond 66, 8 and 3 characters.
      {"C:\\A_DIRECTORY_NAME_FAR_LONGER_THAN_ANY_EIGHT_THREE_NAME_COULD_EVER_BE\\LONGFILENAME.EXTENSION", "C:",
       "\\A_DIRECTORY_NAME_FAR_LONGER_THAN_ANY_EIGHT_THREE_NAME_COULD_EVER_BE\\", "LONGFILENAME", ".EXTENSION"},
      {"", "", "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    dos::Split_path s = dos::fnsplit(row.path);
    EXPECT_EQ(s.drive, row.drive);
    EXPECT_EQ(s.dir, row.dir);
    EXPECT_EQ(s.name, row.name);
    EXPECT_EQ(s.ext, row.ext);
  }
}

// Drive C: holds LISTS (current on C:) and a directory of names that
// differ only in case; drive D: holds FILES (current on D:).
class Resolution : public testing::Test {
 protected:
  void SetUp() override {
    tree.write("c/LISTS/LIST.TXT", "list");
    tree.write("c/LISTS/Sub/deep.txt", "deep");
    tree.write("c/Case/NAME.TXT", "upper");
    tree.write("c/Case/Name.txt", "mixed");
    tree.write("c/Case/name.txt", "lower");
    tree.write("c/Case/only.TXT", "only");
    tree.write("d/FILES/A.TXT", "a");
    tree.write("outside.txt", "outside");
    sys.emplace(dos::parse_drive_table("C=" + tree.at("c") + ";D=" + tree.at("d")));
    ASSERT_EQ(sys->_chdrive(3), 0);
    ASSERT_EQ(sys->chdir("D:\\FILES"), 0);
    ASSERT_EQ(sys->chdir("\\LISTS"), 0);
  }

  qtest::Temp_tree tree;
  std::optional<dos::System> sys;
};

TEST_F(Resolution, FullpathNamesTheHostEntryWithinTheDrive) {
  struct Row {
    const char* path;
    std::optional<std::string> full;
  };
  const std::vector<Row> rows = {
      {"C:\\LISTS\\LIST.TXT", "C:\\LISTS\\LIST.TXT"},
      {"c:/lists/list.txt", "C:\\LISTS\\LIST.TXT"},
      {"C:/LISTS\\LIST.TXT", "C:\\LISTS\\LIST.TXT"},
      {"LIST.TXT", "C:\\LISTS\\LIST.TXT"},
      {"\\LISTS", "C:\\LISTS"},
      {"C:\\LISTS\\", "C:\\LISTS"},
      {"D:A.TXT", "D:\\FILES\\A.TXT"},
      {"D:", "D:\\FILES"},
      {"D:\\", "D:\\"},
      {"d:\\files\\a.txt", "D:\\FILES\\A.TXT"},
      {".", "C:\\LISTS"},
      {"..", "C:\\"},
      {"C:", "C:\\LISTS"},
      {"Sub\\DEEP.TXT", "C:\\LISTS\\Sub\\deep.txt"},
      {"sub/./../SUB//deep.txt", "C:\\LISTS\\Sub\\deep.txt"},
      {".\\..\\lists\\.\\sub", "C:\\LISTS\\Sub"},
      // ".." stops at the root of the drive.
      {"..\\..\\..\\LISTS", "C:\\LISTS"},
      {"C:\\..\\..", "C:\\"},
      {"D:..\\..\\FILES\\.\\A.TXT", "D:\\FILES\\A.TXT"},
      {"\\..\\outside.txt", "C:\\outside.txt"},
      // Exact case first, else the first in byte order.
      {"\\Case\\name.txt", "C:\\Case\\name.txt"},
      {"\\Case\\Name.txt", "C:\\Case\\Name.txt"},
      {"\\Case\\NAME.TXT", "C:\\Case\\NAME.TXT"},
      {"\\Case\\nAmE.tXt", "C:\\Case\\NAME.TXT"},
      {"\\CASE\\ONLY.txt", "C:\\Case\\only.TXT"},
      // A missing last part keeps its spelling; a missing directory fails.
      {"New.Txt", "C:\\LISTS\\New.Txt"},
      {"NOPE\\X.TXT", std::nullopt},
      {"E:\\X", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(sys->fullpath(row.path), row.full);
  }
}

// The error comes from the failed query itself, whatever errno held.
TEST_F(Resolution, AFailedStateQueryTellsTheHostsError) {
  std::filesystem::create_symlink("LOOP", tree.at("c/LISTS/LOOP"));
  struct Row {
    const char* path;
    int error;
  };
  for (const Row& row : {Row{"NONE.TXT", ENOENT}, Row{"LOOP", ELOOP}, Row{"D:\\FILES\\NONE.TXT", ENOENT}}) {
    SCOPED_TRACE(row.path);
    errno = EBADF;
    EXPECT_EQ(sys->state_of(row.path), std::nullopt);
    EXPECT_EQ(sys->error(), row.error);
  }
  EXPECT_NE(sys->state_of("LIST.TXT"), std::nullopt);
}

TEST_F(Resolution, OpeningReadsTheHostFileThePathStandsFor) {
  struct Row {
    const char* path;
    std::optional<std::string> content;
  };
  const std::vector<Row> rows = {
      {"list.txt", "list"},
      {"C:\\Case\\name.txt", "lower"},
      {"C:\\Case\\Name.txt", "mixed"},
      {"C:\\Case\\NAME.TXT", "upper"},
      {"C:\\Case\\NAME.txt", "upper"},
      {"c:\\case\\ONLY.TXT", "only"},
      {"D:a.txt", "a"},
      // The tree's own file beside the drive's directory is out of reach
      // by "..", which stops at the drive's root, even behind a link.
      {"C:\\..\\outside.txt", std::nullopt},
      {"..\\..\\outside.txt", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    std::unique_ptr<dos::Stream> s = sys->fopen(row.path, "r");
    ASSERT_EQ(s != nullptr, row.content.has_value());
    if (s) {
      EXPECT_EQ(read_all(*s), *row.content);
    }
  }
}

// ".." is all that is held at a drive's root: a symbolic link inside the
// drive that leads outside it is followed, and ".." behind such a link
// still stops at the root.
TEST_F(Resolution, LinksLeadingOutsideTheDriveAreFollowed) {
  std::filesystem::create_symlink(tree.at("outside.txt"), tree.at("c/LINK.TXT"));
  std::filesystem::create_directory_symlink(tree.path(), tree.at("c/UP"));
  for (const char* path : {"C:\\LINK.TXT", "C:\\UP\\outside.txt", "c:\\up\\OUTSIDE.TXT"}) {
    SCOPED_TRACE(path);
    std::unique_ptr<dos::Stream> s = sys->fopen(path, "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_all(*s), "outside");
  }
  EXPECT_EQ(sys->fopen("C:\\UP\\..\\outside.txt", "r"), nullptr);
  EXPECT_EQ(sys->fullpath("C:\\UP\\..\\LISTS"), "C:\\LISTS");
}

TEST_F(Resolution, ANewFileIsCreatedWithItsNameAsGiven) {
  for (const char* path : {"MiXeD.NeW", "c:\\lists\\temp.tmp", "..\\..\\Top.Txt", "D:Other.DAT"}) {
    SCOPED_TRACE(path);
    std::unique_ptr<dos::Stream> s = sys->fopen(path, "w+");
    ASSERT_NE(s, nullptr);
    dos::fprintf(*s, "new");
  }
  EXPECT_EQ(names_in(tree.at("c/LISTS")), (std::set<std::string>{"LIST.TXT", "MiXeD.NeW", "Sub", "temp.tmp"}));
  EXPECT_EQ(names_in(tree.at("c")), (std::set<std::string>{"Case", "LISTS", "Top.Txt"}));
  EXPECT_EQ(names_in(tree.at("d/FILES")), (std::set<std::string>{"A.TXT", "Other.DAT"}));
  EXPECT_EQ(tree.read("outside.txt"), "outside");
}

TEST_F(Resolution, CreatingANameThatExistsInAnotherCaseEmptiesThatFile) {
  std::unique_ptr<dos::Stream> s = sys->fopen("C:\\CASE\\ONLY.TXT", "w+");
  ASSERT_NE(s, nullptr);
  dos::fprintf(*s, "again");
  s.reset();
  EXPECT_EQ(names_in(tree.at("c/Case")), (std::set<std::string>{"NAME.TXT", "Name.txt", "name.txt", "only.TXT"}));
  EXPECT_EQ(tree.read("c/Case/only.TXT"), "again");
}

}  // namespace
