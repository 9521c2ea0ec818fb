// Paths typed without a drive letter, end to end.  On Linux such a path is
// a host path, absolute or relative to the working directory, with or
// without a drive table; its names match in any letter case, ".." climbs
// from the working directory, and the texts show the path as typed.  The
// Windows program still stops at the drive, as the stop tests show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

const std::string list_text = e2e::lines({"A.TXT       the one file", "GONE.TXT    not there"}) +
                              e2e::summary(e2e::old_value, e2e::old_value);
const std::string list_done = e2e::lines({"A.TXT       the one file", "GONE.TXT    not there"}) +
                              e2e::summary(e2e::after("1,234"), e2e::after("1"));

// "@" in a case's texts stands for the tree's canonical host path.
struct Host_case {
  std::string name;
  std::vector<std::string> args;
  std::string cwd;  // below the tree
  bool table;       // the drive table C=tree/c, D=tree/d; else unset
  std::string out;
  std::string err;  // after the banner
  bool done;        // the list updated, else as it was
  int status = 0;
  bool temp_left = false;  // the empty "TEMP.TMP" of a run stopped after making it
};

void PrintTo(const Host_case& c, std::ostream* os) { *os << c.name; }

std::string validated(const std::string& arg) { return "Validating file " + arg + " . . .Validation Successful!\n"; }

std::string completed(const std::string& arg) { return validated(arg) + "Working....Complete !\n"; }

std::vector<Host_case> host_cases() {
  const std::string missing = "quorvex: tried @/c/LISTS/NOPE.TXT: No such file or directory\nError Code 3\n";
  return {
      {"AbsoluteWithoutTable", {"@/c/LISTS/LIST.TXT", "@/d/FILES"}, "", false, "", completed("@/c/LISTS/LIST.TXT"), true},
      {"AbsoluteWithTable", {"@/c/LISTS/LIST.TXT", "@/d/FILES/"}, "", true, "", completed("@/c/LISTS/LIST.TXT"), true},
      {"RelativeWithoutTable", {"c/LISTS/LIST.TXT", "d/FILES"}, "", false, "", completed("c/LISTS/LIST.TXT"), true},
      {"RelativeWithTable", {"LISTS/LIST.TXT", "../d/FILES"}, "c", true, "", completed("LISTS/LIST.TXT"), true},
      {"RelativeInAnyLetterCase", {"c/lists/list.txt", "D/files"}, "", true, "", completed("c/lists/list.txt"), true},
      // ".." climbs from the working directory, far above any drive's root.
      {"RelativeClimbingAboveTheDrives", {"../../c/LISTS/LIST.TXT", "."}, "d/FILES", true, "",
       completed("../../c/LISTS/LIST.TXT"), true},
      {"Dot", {"LIST.TXT", "./../../d/./FILES"}, "c/LISTS", false, "", completed("LIST.TXT"), true},
      {"DriveLetterForTheListHostPathForTheFiles", {"C:\\LISTS\\LIST.TXT", "d/FILES"}, "", true, "",
       completed("C:\\LISTS\\LIST.TXT"), true},
      {"HostPathForTheListDriveLetterForTheFiles", {"@/c/LISTS/LIST.TXT", "D:\\FILES"}, "", true, "",
       completed("@/c/LISTS/LIST.TXT"), true},
      {"DriveLettersAsBefore", {"C:\\LISTS\\LIST.TXT", "D:\\FILES"}, "c", true, "", completed("C:\\LISTS\\LIST.TXT"),
       true},
      {"MissingListRelative", {"-v", "c/LISTS/NOPE.TXT", "d/FILES"}, "", false, "", missing, false},
      {"MissingListAbsolute", {"-v", "@/c/LISTS/NOPE.TXT", "d/FILES"}, "", true, "", missing, false},
      {"MissingListWithoutVerbose", {"c/LISTS/NOPE.TXT", "d/FILES"}, "", false, "", "Error Code 3\n", false},
      {"MissingFilesDirectory",
       {"-v", "c/LISTS/LIST.TXT", "d/NOPE"},
       "",
       false,
       "",
       validated("c/LISTS/LIST.TXT") + "Workingchdir(): No such file or directory\n"
                                       "quorvex: tried @/d/NOPE: No such file or directory\nError Code 2\n",
       false, 0, true},
      {"Check",
       {"--check", "--missing", "c/LISTS/LIST.TXT", "d/FILES"},
       "",
       false,
       "missing GONE.TXT\n",
       validated("c/LISTS/LIST.TXT") + "Checking..\n"
                                       "Total Bytes in this Directory:  1,234 (list holds: old total, to be overwritten)\n"
                                       "Total Files in this Directory:  1 (list holds: old total, to be overwritten)\n",
       false, 1},
      {"Json",
       {"--json", "-q", "c/LISTS/LIST.TXT", "@/d/FILES"},
       "",
       false,
       R"({"program":"quorvex","version":"1.2","list":"c/LISTS/LIST.TXT","dir":"@/d/FILES","code_page":"utf-8",)"
       R"("mode":"update","outcome":"complete","error_code":0,"message":[],"hints":[],"bytes":1234,"files":1})" "\n",
       "",
       true},
  };
}

std::string placed(std::string text, const std::string& root) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + root.size())) {
    text.replace(at, 1, root);
  }
  return text;
}

class Host_path : public testing::TestWithParam<Host_case> {};

TEST_P(Host_path, NamesTheHostDirectoryAsTyped) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("a path without a drive letter names no host path there");
  const Host_case& c = GetParam();
  qtest::Temp_tree tree;
  tree.write("c/LISTS/LIST.TXT", list_text);
  tree.sized("d/FILES/A.TXT", 1234);
  const std::string root = fs::canonical(tree.path()).string();
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(placed(a, root));
  const std::optional<std::string> drives =
      c.table ? std::optional<std::string>("C=" + tree.at("c") + ";D=" + tree.at("d")) : std::nullopt;
  qtest::Launch launch;
  launch.cwd = tree.at(c.cwd);
  qtest::Result r = qtest::run_binary(drives, args, launch);
  EXPECT_EQ(r.out, placed(c.out, root));
  const bool quiet = c.args.front() == "--json";
  EXPECT_EQ(r.err, (quiet ? "" : qtest::banner()) + placed(c.err, root));
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(tree.read("c/LISTS/LIST.TXT"), c.done ? list_done : list_text);
  EXPECT_EQ(tree.exists("c/LISTS/TEMP.TMP"), c.temp_left);
}

INSTANTIATE_TEST_SUITE_P(Linux, Host_path, testing::ValuesIn(host_cases()),
                         [](const auto& info) { return info.param.name; });

// --init sets up a list reached by a host path and says so with the path
// as typed.
TEST(Host_path, InitSetsUpTheListAsTyped) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("a path without a drive letter names no host path there");
  qtest::Temp_tree tree;
  tree.write("lists/bare.lst", e2e::lines({"A.TXT       the one file"}));
  tree.sized("files/a.txt", 1234);
  qtest::Launch launch;
  launch.cwd = tree.path();
  qtest::Result r = qtest::run_binary(std::nullopt, {"--init", "lists/bare.lst", "files"}, launch);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, qtest::banner() + "Added the summary lines to lists/bare.lst\n" + completed("lists/bare.lst"));
  const std::string filled = std::string("1,234") + std::string(23, ' ');
  EXPECT_EQ(tree.read("lists/bare.lst"),
            e2e::lines({"A.TXT       the one file", "Total Bytes in this Directory:  " + filled,
                        "Total Files in this Directory:  1" + std::string(27, ' ')}));
}

// A working directory that is gone leaves a relative host path nothing to
// be relative to: it stops at the drive, and the hint says why.  An
// absolute one still works.
TEST(Host_path, RelativeWithoutAWorkingDirectoryStopsAtTheDrive) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("a path without a drive letter names no host path there");
  qtest::Temp_tree tree;
  tree.write("c/LISTS/LIST.TXT", list_text);
  tree.sized("d/FILES/A.TXT", 1234);
  tree.dir("gone");
  const std::string gone = tree.at("gone");
  qtest::Launch launch;
  launch.cwd = gone;
  launch.in_child = [gone] { ::rmdir(gone.c_str()); };
  const std::string drives = "C=" + tree.at("c");
  qtest::Result r = qtest::run_binary(drives, {"-v", "c/LISTS/LIST.TXT", tree.at("d/FILES")}, launch);
  EXPECT_EQ(r.err, qtest::banner() + "Error changing to drive :\n"
                                     "quorvex: 'c/LISTS/LIST.TXT' is relative to the working directory, which cannot "
                                     "be told: give an absolute path\n"
                                     "quorvex: drives (QUORVEX_DRIVES): C: is " + tree.at("c") + "\nError Code 1\n");
  tree.dir("gone");
  r = qtest::run_binary(drives, {tree.at("c/LISTS/LIST.TXT"), tree.at("d/FILES")}, launch);
  EXPECT_EQ(r.err, qtest::banner() + completed(tree.at("c/LISTS/LIST.TXT")));
  EXPECT_EQ(tree.read("c/LISTS/LIST.TXT"), list_done);
}

}  // namespace
