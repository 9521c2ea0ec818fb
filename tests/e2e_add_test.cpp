// --add, end to end: each file that no entry matched becomes a row after
// the last line that matched one (or in front of the summary lines where
// none did), the rest of the list byte for byte as it was, and the run's
// totals count the new rows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

using e2e::filled;
using e2e::List_run;

// Both markers are 30 characters long, so the two summary lines have the same length, which the
// replacements in the first test rely on.
const std::string bytes_marker = "Total Bytes in this Directory:";
const std::string files_marker = "Total Files in this Directory:";

// An unfilled summary line: the marker, 30 blanks where the total will go, and the line end. With
// CR LF that is 30 + 30 + 2 = 62 bytes.
std::string room(const std::string& marker, const std::string& eol = "\r\n") {
  return marker + std::string(30, ' ') + eol;
}

// The whole standard error of a run that added rows. The "Added" line belongs between the banner
// and the rest, so the banner is cut off the front of completed() and put back ahead of it;
// after_complete holds what follows the completion text.
std::string added_err(std::size_t rows, const std::string& after_complete = "") {
  const std::string told = "Added " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " to " + e2e::list_arg + "\n";
  return qtest::banner() + told + e2e::completed().substr(qtest::banner().size()) + after_complete;
}

// Works on copies of the examples, so the run never writes to the shipped list, and builds the
// expected text by editing the old one, which shows that all other bytes stay.
TEST(Add, TheShippedExampleGetsTheNewFileAfterItsLastFoundRow) {
  const fs::path examples = qtest::tested().examples;
  qtest::Temp_tree tree;
  tree.dir("c");
  tree.dir("d");
  fs::copy(examples / "lists", tree.at("c/LISTS"), fs::copy_options::recursive);
  fs::copy(examples / "archive", tree.at("d/ARCHIVE"), fs::copy_options::recursive);
  tree.write("d/ARCHIVE/NEW.TXT", "new file");
  const std::string before = tree.read("c/LISTS/CATALOG.TXT");
  const std::string drives = "C=" + tree.at("c") + ";D=" + tree.at("d");

  qtest::Result r = qtest::run_binary(drives, {"--add", "C:\\LISTS\\CATALOG.TXT", "D:\\ARCHIVE"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, qtest::banner() + "Added 1 row to C:\\LISTS\\CATALOG.TXT\n" +
                       e2e::completed("C:\\LISTS\\CATALOG.TXT").substr(qtest::banner().size()));
  std::string after = before;
  // A new row is the name padded to 12 characters and one more blank: 7 + 6 = 13 for NEW.TXT. It
  // goes in front of OLDNOTES.TXT, the line behind the last one that found a file.
  after.insert(after.find("OLDNOTES.TXT"), "NEW.TXT      \r\n");
  // 62 is the full length of a CR LF summary line, so the line is exchanged whole, its line end
  // included.
  after.replace(after.find(bytes_marker), 62, filled(bytes_marker, "15,771"));
  after.replace(after.find(files_marker), 62, filled(files_marker, "7"));
  EXPECT_EQ(tree.read("c/LISTS/CATALOG.TXT"), after);

  // A second run measures the directory afresh; status 0 means that the totals written, new file
  // included, agree with it.
  qtest::Result checked = qtest::run_binary(drives, {"--check", "C:\\LISTS\\CATALOG.TXT", "D:\\ARCHIVE"});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_NE(checked.err.find("15,771 (current)\nTotal Files in this Directory:  7 (current)\n"), std::string::npos)
      << checked.err;
}

// One list before and after --add. As the files have 10 bytes each, the expected byte total is ten
// times the number of files counted.
struct Add_case {
  std::string name;
  std::string before;
  std::vector<std::string> files;  // each of 10 bytes
  std::string after;
  std::string err;
};

// googletest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of the struct's raw bytes.
void PrintTo(const Add_case& c, std::ostream* os) { *os << c.name; }

class Add : public testing::TestWithParam<Add_case> {};

TEST_P(Add, PutsTheRowsInAndCountsThem) {
  const Add_case& c = GetParam();
  List_run run(c.before);
  for (const std::string& name : c.files) run.file(name, "0123456789");
  qtest::Result r = run.run({"--add"});
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run.list(), c.after);
  EXPECT_FALSE(run.temp_left());
  // The check reads the list just written, so it fails if the added rows do not find their files
  // or the totals miss them.
  qtest::Result checked = run.run({"--check"});
  EXPECT_EQ(checked.status, 0) << checked.err;
}

const std::string head = "My files\r\n\r\n";
// The line under a catalog's heading: 12 dashes, a blank and 40 dashes.
const std::string rule = std::string(12, '-') + " " + std::string(40, '-');

// In NoEntryMatches the files are made as b.txt, A.TXT but the rows come as A.TXT, b.txt, ahead of
// the blank line above the summary, and 2 files of 10 bytes give 20. In HeadingLineMatches the
// file called Name is counted without a row, so the totals are 20 and 2 though one row is added.
// FilesLeftOut makes three files but counts one, and tells no "Added" line.
INSTANTIATE_TEST_SUITE_P(
    Lists, Add,
    testing::Values(
        Add_case{"AllEntriesMatch",
                 head + "A.TXT        first\r\n\r\n" + room(bytes_marker) + room(files_marker),
                 {"A.TXT"},
                 head + "A.TXT        first\r\n\r\n" + filled(bytes_marker, "10") + filled(files_marker, "1"),
                 e2e::completed()},
        Add_case{"NoEntryMatches",
                 head + "GONE.TXT     was here\r\n\r\n" + room(bytes_marker) + room(files_marker),
                 {"b.txt", "A.TXT"},
                 head + "GONE.TXT     was here\r\nA.TXT        \r\nb.txt        \r\n\r\n" + filled(bytes_marker, "20") +
                     filled(files_marker, "2"),
                 added_err(2)},
        Add_case{"NoBlankLineBeforeTheSummary",
                 "GONE.TXT\r\n" + room(bytes_marker) + room(files_marker),
                 {"A.TXT"},
                 "GONE.TXT\r\nA.TXT        \r\n" + filled(bytes_marker, "10") + filled(files_marker, "1"),
                 added_err(1)},
        Add_case{"LfLineEnds",
                 "A.TXT        first\nZ.TXT        last\n\n" + room(bytes_marker, "\n") + room(files_marker, "\n"),
                 {"A.TXT", "Z.TXT", "M.TXT"},
                 "A.TXT        first\nZ.TXT        last\nM.TXT        \n\n" + filled(bytes_marker, "30", "\n") +
                     filled(files_marker, "3", "\n"),
                 added_err(1)},
        // The rows go in front of the Ctrl-Z, in place.
        Add_case{"TrailingCtrlZ",
                 room(bytes_marker) + room(files_marker) + "A.TXT        first\r\n\x1a",
                 {"A.TXT", "B.TXT"},
                 filled(bytes_marker, "20") + filled(files_marker, "2") + "A.TXT        first\r\nB.TXT        \r\n\x1a",
                 added_err(1)},
        Add_case{"LastMatchedLineWithoutLineEnd",
                 room(bytes_marker) + room(files_marker) + "A.TXT",
                 {"A.TXT", "B.TXT"},
                 filled(bytes_marker, "20") + filled(files_marker, "2") + "A.TXT\r\nB.TXT        \r\n",
                 added_err(1)},
        // A heading word names a file too, but rows never go above the
        // rule line under the heading.
        Add_case{"HeadingLineMatches",
                 "Catalog of D:\\FILES\r\n\r\nName         Description\r\n" + rule + "\r\n\r\n" +
                     room(bytes_marker) + room(files_marker),
                 {"Name", "new.txt"},
                 "Catalog of D:\\FILES\r\n\r\nName         Description\r\n" + rule + "\r\nnew.txt      \r\n\r\n" +
                     filled(bytes_marker, "20") + filled(files_marker, "2"),
                 added_err(1)},
        Add_case{"MatchesAboveAndBelowTheRule",
                 "Name\r\n" + rule + "\r\nA.TXT\r\n\r\n" + room(bytes_marker) + room(files_marker),
                 {"Name", "A.TXT", "B.TXT"},
                 "Name\r\n" + rule + "\r\nA.TXT\r\nB.TXT        \r\n\r\n" + filled(bytes_marker, "30") +
                     filled(files_marker, "3"),
                 added_err(1)},
        Add_case{"FilesLeftOut",
                 "A.TXT\r\n" + room(bytes_marker) + room(files_marker),
                 {"A.TXT", "LONGER_NAME.TXT", "a b"},
                 "A.TXT\r\n" + filled(bytes_marker, "10") + filled(files_marker, "1"),
                 e2e::completed() + "quorvex: left out, longer than 12 characters: LONGER_NAME.TXT\n"
                                    "quorvex: left out, holds a blank or a TAB: a b\n"}),
    [](const auto& info) { return info.param.name; });

// The last matched line ends the list, so the row is appended and nothing has to move; the same
// inode shows that the file was written in place.
TEST(Add, KeepsTheInodeWhenTheRowsGoAtTheEnd) {
  List_run run(room(bytes_marker) + room(files_marker) + "A.TXT\r\n");
  run.file("A.TXT", "1");
  run.file("B.TXT", "22");
  const ino_t inode = run.list_inode();
  run.run({"--add"});
  EXPECT_EQ(run.list_inode(), inode);
  EXPECT_EQ(run.list(), filled(bytes_marker, "3") + filled(files_marker, "2") + "A.TXT\r\nB.TXT        \r\n");
}

// Here the row goes in front of the summary, so later bytes must move and the list becomes a new
// file. Its mode then has to be carried over from the old one.
TEST(Add, RewritesAListKeepingItsPermissionBits) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("Wine maps no Linux permission bits");
  List_run run("A.TXT\r\n\r\n" + room(bytes_marker) + room(files_marker));
  run.file("A.TXT", "1");
  run.file("B.TXT", "22");
  // With the common umask of 022 a new file would get 0644, so 0640 can be told from a default.
  ASSERT_EQ(::chmod(run.tree().at("c/LISTS/LIST.TXT").c_str(), 0640), 0);
  const ino_t inode = run.list_inode();
  run.run({"--add"});
  EXPECT_NE(run.list_inode(), inode);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(run.list_status().st_mode & 07777, 0640u);
  EXPECT_EQ(run.list(), "A.TXT\r\nB.TXT        \r\n\r\n" + filled(bytes_marker, "3") + filled(files_marker, "2"));
}

// A rewrite gives the list's name a new inode, as the test above shows; a second hard link would
// go on naming the old text. The run refuses and leaves the totals alone too.
TEST(Add, RefusesAListWithTwoLinks) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("the Windows program is given no Linux links");
  const std::string list = "A.TXT\r\n\r\n" + room(bytes_marker) + room(files_marker);
  List_run run(list);
  run.file("A.TXT", "1");
  run.file("B.TXT", "22");
  fs::create_hard_link(run.tree().at("c/LISTS/LIST.TXT"), run.tree().at("c/OTHER.TXT"));
  qtest::Result r = run.run({"--add"});
  EXPECT_EQ(r.err, qtest::banner() + "quorvex: cannot add rows to C:\\LISTS\\LIST.TXT: it has 2 links\nError Code 3\n");
  EXPECT_EQ(run.list(), list);
}

// Only the files marker is missing here. B.TXT would need a row, yet the list keeps its bytes, so
// the markers are looked for before rows are added.
TEST(Add, StopsOnAListWithoutSummaryLinesBeforeAnyWrite) {
  List_run run("A.TXT\r\n" + room(bytes_marker));
  run.file("B.TXT", "22");
  qtest::Result r = run.run({"--add"});
  EXPECT_EQ(r.err, qtest::banner() + "\a\nPlease run KALDERN on file C:\\LISTS\\LIST.TXT first.\nError Code 4\n");
  EXPECT_EQ(run.list(), "A.TXT\r\n" + room(bytes_marker));
}

// The list starts without summary lines; the new row still ends up above those that --init puts
// in.
TEST(Add, WithInitSetsTheListUpAndAddsTheRows) {
  List_run run("A.TXT\r\n");
  run.file("A.TXT", "1");
  run.file("B.TXT", "22");
  qtest::Result r = run.run({"--init", "--add"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run.list(), "A.TXT\r\nB.TXT        \r\n" + filled(bytes_marker, "3") + filled(files_marker, "2"));
}

// List_run starts with a list in place, so the test removes it. --add alone does not create one.
TEST(Add, OnAMissingListStopsAsARunDoes) {
  List_run run("");
  fs::remove(run.tree().at("c/LISTS/LIST.TXT"));
  run.file("A.TXT", "1");
  qtest::Result r = run.run({"--add"});
  // 13 is the length of "Error Code 3" with its line feed; only the end of the output is compared.
  EXPECT_EQ(r.err.substr(r.err.size() - 13), "Error Code 3\n");
  EXPECT_FALSE(run.tree().exists("c/LISTS/LIST.TXT"));
}

// The conflict is told without a banner: the complaint on standard error, the syntax on standard
// output.
TEST(Add, CannotBeCombinedWithCheck) {
  List_run run("A.TXT\r\n");
  qtest::Result r = run.run({"--add", "--check"});
  EXPECT_EQ(r.err, "quorvex: --add cannot be combined with --check\n");
  EXPECT_EQ(r.out, "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n");
  EXPECT_EQ(run.list(), "A.TXT\r\n");
}

// The totals are 1 + 2 = 3 bytes in 2 files; the 3 bytes of the file left out are not in them.
TEST(Add, TellsTheRowsInJson) {
  List_run run("A.TXT\r\n" + room(bytes_marker) + room(files_marker));
  run.file("A.TXT", "1");
  run.file("B.TXT", "22");
  run.file("LONGER_NAME.TXT", "333");
  qtest::Result r = run.run({"--add", "--json"});
  EXPECT_EQ(r.status, 0);
  // The two raw strings join into one fragment that runs to the closing brace, so nothing may
  // follow left_out in that object, while the fields before "bytes" are left open.
  EXPECT_NE(r.out.find(R"("bytes":3,"files":2,"added":["B.TXT"],"left_out":[{"name":"LONGER_NAME.TXT",)"
                       R"("reason":"longer than 12 characters"}]})"),
            std::string::npos)
      << r.out;
}

}  // namespace
