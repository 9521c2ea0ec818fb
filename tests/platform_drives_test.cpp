// The drive table, the drive and directory current at start-up, and the
// moves between drives and directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support.h"

namespace {

using Mappings = std::vector<std::pair<int, std::string>>;

// The table's drives and roots, in its order.
Mappings mappings_of(const dos::Drive_table& table) {
  // Copied into plain pairs so that EXPECT_EQ can compare and print whole tables. Vector equality
  // counts order, so a row also checks where each drive stands in the table.
  Mappings got;
  for (const dos::Drive_mapping& m : table.mappings) got.emplace_back(m.drive, m.root);
  return got;
}

// Drives are numbered from 0, so C is 2 and Z is 25. An empty text stands for C: at the host's
// root, but a text whose entries are all malformed gives an empty table: the default does not step
// in for "C=".
TEST(Drive_table, ParsesEntriesAndSetsMalformedOnesAside) {
  struct Row {
    const char* text;
    Mappings mappings;
    std::vector<std::string> malformed;
  };
  // Only a semicolon parts entries, and a comma spoils the entry it is in: "C=/a,b;D=/d" loses C:
  // but keeps D:. Empty entries between semicolons are passed over and not counted as malformed.
  // Trailing slashes go from a root, except that "/" and "//" both stay "/".
  const std::vector<Row> rows = {
      {"", {{2, "/"}}, {}},
      {"C=/srv/lists;D=/srv/files", {{2, "/srv/lists"}, {3, "/srv/files"}}, {}},
      {"c=/srv/lists;d=/srv/files", {{2, "/srv/lists"}, {3, "/srv/files"}}, {}},
      {"A=/a;Z=/z", {{0, "/a"}, {25, "/z"}}, {}},
      {"D=/srv/files/", {{3, "/srv/files"}}, {}},
      {"D=/srv/files///", {{3, "/srv/files"}}, {}},
      {"E=/", {{4, "/"}}, {}},
      {"E=//", {{4, "/"}}, {}},
      {"C=/with blank", {{2, "/with blank"}}, {}},
      {";C=/a;;D=/b;", {{2, "/a"}, {3, "/b"}}, {}},
      {"C=/a;junk;D=/b", {{2, "/a"}, {3, "/b"}}, {"junk"}},
      {"C", {}, {"C"}},
      {"C=", {}, {"C="}},
      {"=/x", {}, {"=/x"}},
      {"1=/x", {}, {"1=/x"}},
      {"CD=/x", {}, {"CD=/x"}},
      {"C:/x", {}, {"C:/x"}},
      {"C =/x", {}, {"C =/x"}},
      {"C=relative/dir;D=./here;E=/ok", {{4, "/ok"}}, {"C=relative/dir", "D=./here"}},
      {"c=/x,d=/y", {}, {"c=/x,d=/y"}},
      {"C=/a,b;D=/d", {{3, "/d"}}, {"C=/a,b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    dos::Drive_table table = dos::parse_drive_table(row.text);
    EXPECT_EQ(mappings_of(table), row.mappings);
    EXPECT_EQ(table.malformed, row.malformed);
  }
}

// A letter given again takes the later root, in the earlier one's place,
// and is set aside once to be told; a malformed entry gives no letter.
TEST(Drive_table, ALetterGivenAgainKeepsTheLaterRoot) {
  struct Row {
    const char* text;
    Mappings mappings;
    // Drive numbers, each once however often its letter comes back: three entries for C give a
    // single 2.
    std::vector<int> repeated;
  };
  // In "D=/d;C=/a;D=/e;C=/b", D takes place 0 and C place 1; the third entry then puts /e into
  // place 0 and the fourth /b into place 1, giving {3, "/e"}, {2, "/b"}. A malformed entry neither
  // replaces an earlier root nor counts as a repeat, and two letters may share one root.
  const std::vector<Row> rows = {
      {"C=/a;C=/b", {{2, "/b"}}, {2}},
      {"c=/a;D=/d;C=/b", {{2, "/b"}, {3, "/d"}}, {2}},
      {"C=/a;C=/b;C=/c", {{2, "/c"}}, {2}},
      {"D=/d;C=/a;D=/e;C=/b", {{3, "/e"}, {2, "/b"}}, {3, 2}},
      {"C=relative;C=/b", {{2, "/b"}}, {}},
      {"C=/a;C=relative", {{2, "/a"}}, {}},
      {"C=/a;D=/a", {{2, "/a"}, {3, "/a"}}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    dos::Drive_table table = dos::parse_drive_table(row.text);
    EXPECT_EQ(mappings_of(table), row.mappings);
    EXPECT_EQ(table.repeated, row.repeated);
  }
}

TEST(Drive_table, ADriveWhoseDirectoryIsMissingOrNotADirectoryIsAbsent) {
  qtest::Temp_tree tree;
  tree.dir("c");
  tree.write("file", "");
  dos::System sys(dos::parse_drive_table("C=" + tree.at("c") + ";D=" + tree.at("missing") + ";E=" + tree.at("file")));
  // setdisk counts drives from 0 and returns how many lettered drives are present. The result is 1
  // because D: (missing) and E: (a plain file) do not count, though the table maps all three.
  EXPECT_EQ(sys.setdisk(2), 1);
  // _chdrive counts from 1, so 4 is D: and 5 is E:. A refused move must leave C: current.
  for (int drive : {4, 5}) {
    SCOPED_TRACE(drive);
    EXPECT_EQ(sys._chdrive(drive), -1);
    EXPECT_EQ(sys.getdisk(), 2);
    // '@' comes just before 'A' in ASCII, so '@' + 4 is 'D' and the path asked for is "D:\".
    EXPECT_EQ(sys.fullpath(std::string(1, static_cast<char>('@' + drive)) + ":\\"), std::nullopt);
  }
}

// Makes a host directory the process's working directory for as long as
// it lives.
class Working_dir {
 public:
  // The old directory is read before the change, since afterwards it could no longer be asked for.
  // A constructor returns nothing, so ok() carries the outcome, and a test must check it before it
  // relies on relative paths.
  explicit Working_dir(const std::string& dir) {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) != nullptr) saved_ = buf;
    ok_ = ::chdir(dir.c_str()) == 0;
  }
  // The tests declare this object after their Temp_tree, so it is destroyed first and the process
  // leaves the tree before the tree's own destructor runs. When the old directory could not be
  // read, saved_ is empty and no move back is tried.
  ~Working_dir() {
    if (!saved_.empty() && ::chdir(saved_.c_str()) != 0) std::perror("chdir back");
  }
  // A copy would change the directory back a second time, at whatever moment it happened to be
  // destroyed.
  Working_dir(const Working_dir&) = delete;
  Working_dir& operator=(const Working_dir&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

TEST(Start_up, TheDriveHoldingTheWorkingDirectoryIsCurrentAtThatDirectory) {
  struct Row {
    const char* what;
    std::vector<std::pair<char, std::string>> drives;  // letter, directory in the tree
    std::string cwd;                                   // in the tree
    char current;
    std::string here;
  };
  // For d/inner/x with C: at the tree's top, D: at d and E: at d/inner, all three roots hold the
  // directory; E: is the deepest, and what remains below it gives "E:\x". Depth decides before
  // letter or table order. Roots match by whole path components, so d does not hold dd/x, and a
  // root given as a link matches by the directory it leads to.
  const std::vector<Row> rows = {
      {"below a root", {{'C', "c"}, {'D', "d"}}, "c/LISTS/Sub", 'C', "C:\\LISTS\\Sub"},
      {"at a root", {{'C', "c"}, {'D', "d"}}, "d", 'D', "D:\\"},
      {"deepest root wins", {{'C', ""}, {'D', "d"}, {'E', "d/inner"}}, "d/inner/x", 'E', "E:\\x"},
      {"deepest root wins over a lower letter", {{'C', "d/inner"}, {'D', "d"}}, "d/inner/x", 'C', "C:\\x"},
      {"the nearer root when a deeper one does not hold it", {{'C', ""}, {'D', "d"}, {'E', "d/inner"}}, "d/x", 'D', "D:\\x"},
      {"a root that is a prefix of the name only", {{'C', "d"}, {'D', "dd"}}, "dd/x", 'D', "D:\\x"},
      {"a root named through a symbolic link", {{'C', "e"}, {'D', "link"}}, "d/x", 'D', "D:\\x"},
      {"outside every root: the lowest drive", {{'E', "e"}, {'D', "d"}}, "elsewhere", 'D', "D:\\"},
      {"outside every root: the lowest drive present", {{'B', "missing"}, {'E', "e"}, {'D', "d"}}, "elsewhere", 'D', "D:\\"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    qtest::Temp_tree tree;
    // Every row gets the same directories, so rows differ only in drives and working directory.
    // "missing" is left out on purpose, to give B: an absent root.
    for (const char* dir : {"c/LISTS/Sub", "d/inner/x", "d/x", "dd/x", "e", "elsewhere"}) tree.dir(dir);
    ASSERT_EQ(::symlink(tree.at("d").c_str(), tree.at("link").c_str()), 0);
    std::string text;
    for (const auto& [letter, dir] : row.drives) text += std::string(1, letter) + "=" + tree.at(dir) + ";";
    // This must come before the System is made, because the directory the process is in at that
    // moment picks the starting drive.
    Working_dir cwd(tree.at(row.cwd));
    ASSERT_TRUE(cwd.ok());
    dos::System sys(dos::parse_drive_table(text));
    EXPECT_EQ(sys.getdisk(), row.current - 'A');
    EXPECT_EQ(sys.fullpath("."), row.here);
    // "D:" without a backslash means the current directory of D:, so equality with "D:\" shows
    // that each other drive starts at its root. The inner fullpath passes over absent drives, such
    // as B: in the last row.
    for (const auto& [letter, dir] : row.drives) {
      std::string drive{letter, ':'};
      if (letter != row.current && sys.fullpath(drive + "\\")) {
        EXPECT_EQ(sys.fullpath(drive), drive + "\\");
      }
    }
  }
}

// A host directory as a path on the host drive.
std::string on_host_drive(const std::string& dir) {
  // '[' follows 'Z' in ASCII, so the host drive reads as the letter after the last one.
  // relative_path() drops the leading slash: /tmp/x becomes "[:\tmp\x". canonical() throws if the
  // directory does not exist, and resolves links, so the result can be compared with what the
  // system reports. For "/" itself the result would be "[:" with no backslash.
  std::string out = "[:";
  for (const auto& part : std::filesystem::canonical(dir).relative_path()) out += "\\" + part.string();
  return out;
}

// The host drive: a path typed without a drive letter as the host path
// it names, from the working directory the system started in, whatever
// the drives do afterwards.
TEST(Host_drive, TakesAnArgumentWithoutADriveLetterAsAHostPath) {
  qtest::Temp_tree tree;
  tree.dir("c/LISTS/Sub");
  Working_dir cwd(tree.at("c/LISTS"));
  ASSERT_TRUE(cwd.ok());
  dos::System sys(dos::parse_drive_table("C=" + tree.at("c")));
  const std::string here = on_host_drive(tree.at("c/LISTS"));
  // Cuts the last component, "\LISTS", which leaves the host path of the tree's c directory.
  const std::string above = here.substr(0, here.rfind('\\'));
  ASSERT_EQ(sys.chdir("C:\\"), 0);  // the working directory stays what it was
  // A letter and colon at the front leave the argument untouched, even for Z:, which is not
  // mapped, and an empty argument stays empty. Anything else is joined to the starting directory
  // or, with a leading slash or backslash, to the host's root. Dots are folded and cannot climb
  // past the root: "/srv/../../etc" gives "[:\etc". The files named need not exist.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"LIST.TXT", here + "\\LIST.TXT"},
      {"Sub/x.lst", here + "\\Sub\\x.lst"},
      {"./Sub/../y", here + "\\y"},
      {".", here},
      {"..", above},
      {"../../../../../../../../../../../../../../../..", "[:\\"},
      {"/srv/lists/my.lst", "[:\\srv\\lists\\my.lst"},
      {"/srv/../../etc", "[:\\etc"},
      {"/", "[:\\"},
      {"\\srv\\x", "[:\\srv\\x"},
      {"[:x", here + "\\[:x"},  // a name, not the host drive's prefix
      {"C:\\LISTS\\X", "C:\\LISTS\\X"},
      {"c:rel", "c:rel"},
      {"Z:/x", "Z:/x"},
      {"", ""},
  };
  for (const auto& [typed, path] : rows) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(sys.argument_path(typed), path);
  }
}

TEST(Host_drive, IsSelectedByNumberAndShownAsTheHostPath) {
  qtest::Temp_tree tree;
  tree.dir("c/LISTS/Sub");
  Working_dir cwd(tree.path());
  ASSERT_TRUE(cwd.ok());
  dos::System sys(dos::parse_drive_table("C=" + tree.at("c")));
  EXPECT_EQ(sys.getdisk(), 2);
  ASSERT_EQ(sys._chdrive(dos::host_drive + 1), 0);
  EXPECT_EQ(sys.getdisk(), dos::host_drive);
  // Typed in lower case on purpose: after the change, fullpath must give the names as stored,
  // LISTS and Sub, or the comparisons with the canonical host paths fail.
  const std::string lists = sys.argument_path("c/lists");
  ASSERT_EQ(sys.chdir(lists), 0);
  EXPECT_EQ(sys.shown_form(*sys.fullpath(".")), std::filesystem::canonical(tree.at("c/LISTS")).string());
  EXPECT_EQ(sys.shown_form(*sys.fullpath("sub")), std::filesystem::canonical(tree.at("c/LISTS/Sub")).string());
  // Only host drive paths are turned back into host form; a path on a lettered drive is shown as
  // it is.
  EXPECT_EQ(sys.shown_form("C:\\LISTS"), "C:\\LISTS");
  // The host drive is none of the lettered drives a hint lists.
  ASSERT_EQ(sys.present_drives().size(), 1U);
  EXPECT_EQ(sys.setdisk(2), 1);
  EXPECT_EQ(sys.getdisk(), 2);
}

// C: is mapped but its directory is missing, so no letter can be current. The host drive then
// starts at the working directory itself, not at a root as the lowest lettered drive would.
TEST(Host_drive, IsCurrentWhenNoLetteredDriveIsPresent) {
  qtest::Temp_tree tree;
  tree.dir("x");
  Working_dir cwd(tree.at("x"));
  ASSERT_TRUE(cwd.ok());
  dos::System sys(dos::parse_drive_table("C=" + tree.at("missing")));
  EXPECT_EQ(sys.getdisk(), dos::host_drive);
  EXPECT_EQ(sys.shown_form(*sys.fullpath(".")), std::filesystem::canonical(tree.at("x")).string());
  EXPECT_EQ(sys._chdrive(dos::host_drive + 1), 0);
}

// C: and D: are mapped, F: names a missing directory; the process's
// working directory is outside both, so C: starts current at its root.
TEST(Drives, EachDriveKeepsItsOwnCurrentDirectory) {
  qtest::Temp_tree tree;
  tree.dir("c/LISTS/SUB");
  tree.dir("d/FILES");
  tree.write("c/FILE.TXT", "");
  Working_dir cwd(tree.path());
  ASSERT_TRUE(cwd.ok());
  dos::System sys(dos::parse_drive_table("C=" + tree.at("c") + ";D=" + tree.at("d") + ";F=" + tree.at("f")));
  ASSERT_EQ(sys.fullpath("."), "C:\\");

  // The steps run in order on one System, so each starts where the one before left it; a step
  // added or moved changes what later ones must expect. Drive and directory are checked after
  // failing steps too, which shows that a failure moves nothing.
  struct Step {
    const char* what;
    std::function<int(dos::System&)> op;
    int result;
    // 0 leaves error() unchecked, also for the _chdrive steps that return -1.
    int error;  // of a failing step
    int disk;
    const char* here;
  };
  // setdisk(3) and _chdrive(4) both select D:, one counting from 0, the other from 1. setdisk
  // returns 2, the number of drives present, whether or not it moved, so only the disk column
  // tells a refusal.
  const std::vector<Step> steps = {
      {"setdisk(3)", [](dos::System& s) { return s.setdisk(3); }, 2, 0, 3, "D:\\"},
      {"chdir FILES", [](dos::System& s) { return s.chdir("FILES"); }, 0, 0, 3, "D:\\FILES"},
      {"setdisk(2)", [](dos::System& s) { return s.setdisk(2); }, 2, 0, 2, "C:\\"},
      {"chdir C:\\LISTS\\SUB", [](dos::System& s) { return s.chdir("C:\\LISTS\\SUB"); }, 0, 0, 2, "C:\\LISTS\\SUB"},
      {"chdir D:\\ changes D: only", [](dos::System& s) { return s.chdir("D:\\"); }, 0, 0, 2, "C:\\LISTS\\SUB"},
      {"_chdrive(4)", [](dos::System& s) { return s._chdrive(4); }, 0, 0, 3, "D:\\"},
      {"chdir D:files", [](dos::System& s) { return s.chdir("D:files"); }, 0, 0, 3, "D:\\FILES"},
      {"_chdrive(3) brings back C:'s directory", [](dos::System& s) { return s._chdrive(3); }, 0, 0, 2, "C:\\LISTS\\SUB"},
      {"chdir ..", [](dos::System& s) { return s.chdir(".."); }, 0, 0, 2, "C:\\LISTS"},
      {"chdir above the root", [](dos::System& s) { return s.chdir("..\\..\\.."); }, 0, 0, 2, "C:\\"},
      {"chdir lists/sub", [](dos::System& s) { return s.chdir("lists/sub"); }, 0, 0, 2, "C:\\LISTS\\SUB"},
      {"chdir \\", [](dos::System& s) { return s.chdir("\\"); }, 0, 0, 2, "C:\\"},
      {"setdisk(5): F: is absent", [](dos::System& s) { return s.setdisk(5); }, 2, 0, 2, "C:\\"},
      {"setdisk(27): past the host drive", [](dos::System& s) { return s.setdisk(27); }, 2, 0, 2, "C:\\"},
      {"setdisk(-1)", [](dos::System& s) { return s.setdisk(-1); }, 2, 0, 2, "C:\\"},
      {"_chdrive(6): F: is absent", [](dos::System& s) { return s._chdrive(6); }, -1, 0, 2, "C:\\"},
      {"_chdrive(5): E: is not mapped", [](dos::System& s) { return s._chdrive(5); }, -1, 0, 2, "C:\\"},
      {"_chdrive(0)", [](dos::System& s) { return s._chdrive(0); }, -1, 0, 2, "C:\\"},
      {"_chdrive(-64)", [](dos::System& s) { return s._chdrive(-64); }, -1, 0, 2, "C:\\"},
      {"_chdrive(28)", [](dos::System& s) { return s._chdrive(28); }, -1, 0, 2, "C:\\"},
      {"chdir to a missing directory", [](dos::System& s) { return s.chdir("NOPE"); }, -1, ENOENT, 2, "C:\\"},
      {"chdir below a missing directory", [](dos::System& s) { return s.chdir("\\NOPE\\SUB"); }, -1, ENOENT, 2, "C:\\"},
      {"chdir to a file", [](dos::System& s) { return s.chdir("\\FILE.TXT"); }, -1, ENOTDIR, 2, "C:\\"},
      {"chdir to an empty name", [](dos::System& s) { return s.chdir(""); }, -1, ENOENT, 2, "C:\\"},
      {"_chdrive(4) finds D: where it was left", [](dos::System& s) { return s._chdrive(4); }, 0, 0, 3, "D:\\FILES"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.op(sys), step.result);
    if (step.error != 0) {
      EXPECT_EQ(sys.error(), step.error);
    }
    EXPECT_EQ(sys.getdisk(), step.disk);
    EXPECT_EQ(sys.fullpath("."), step.here);
  }
}

TEST(Drives, ChdirOnAnAbsentDriveFails) {
  qtest::Temp_tree tree;
  tree.dir("c");
  dos::System sys(dos::parse_drive_table("C=" + tree.at("c") + ";F=" + tree.at("f")));
  // F: is mapped to a missing directory and G: is not mapped at all; "f:" asks for the drive's
  // current directory instead of its root.
  for (const char* path : {"F:\\", "G:\\", "f:"}) {
    SCOPED_TRACE(path);
    EXPECT_NE(sys.chdir(path), 0);
  }
}

// Entering a directory takes the right to search it, as on the host;
// listing it, as a search there does, takes the right to read it too.
// Both are asked about by a path to the directory, and neither lists the
// directory that holds it when its name is given as stored.
TEST(Drives, ChdirNeedsSearchPermissionAndListingReadPermissionToo) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  struct Row {
    mode_t mode;
    int chdir_error;  // 0 when the change succeeds
    int list_error;
  };
  // The owner's digit decides: 4 reads, 2 writes, 1 searches. 0300 may be entered but not listed;
  // 0600 can be read but not searched, so both fail.
  const std::vector<Row> rows = {
      {0700, 0, 0},
      {0500, 0, 0},
      {0300, 0, EACCES},
      {0100, 0, EACCES},
      {0600, EACCES, EACCES},
      {0000, EACCES, EACCES},
  };
  for (const Row& row : rows) {
    // The trace prints the mode in decimal: 0300 shows as 192.
    SCOPED_TRACE(row.mode);
    qtest::Temp_tree tree;
    tree.dir("c/OUTER/DIR");
    // The directory above may be searched but not listed, so only names
    // given as stored reach DIR.
    ASSERT_EQ(::chmod(tree.at("c/OUTER/DIR").c_str(), row.mode), 0);
    ASSERT_EQ(::chmod(tree.at("c/OUTER").c_str(), 0300), 0);
    dos::System sys(dos::parse_drive_table("C=" + tree.at("c")));
    // Asked by full path before the change of directory, so the answer does not depend on being
    // able to enter DIR. error() is read only after a failure.
    const int listed = sys.may_list("C:\\OUTER\\DIR");
    EXPECT_EQ(listed, row.list_error == 0 ? 0 : -1);
    if (listed != 0) {
      EXPECT_EQ(sys.error(), row.list_error);
    }
    const int changed = sys.chdir("C:\\OUTER\\DIR");
    EXPECT_EQ(changed, row.chdir_error == 0 ? 0 : -1);
    if (changed != 0) {
      EXPECT_EQ(sys.error(), row.chdir_error);
    } else {
      EXPECT_EQ(sys.fullpath("."), "C:\\OUTER\\DIR");
    }
  }
}

}  // namespace
